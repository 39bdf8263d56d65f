"""The long-lived Tovask daemon: `python -m tovask.daemon`, started by the client."""
