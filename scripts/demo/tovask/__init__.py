"""The demo service's worker modules."""
