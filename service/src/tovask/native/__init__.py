"""Worker modules that the app runs with the service's interpreter for its last-dictation
features; the names and the exchange are fixed by the app."""
