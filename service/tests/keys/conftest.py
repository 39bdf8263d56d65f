from support.desktop import desktop, fresh

__all__ = ["desktop", "fresh"]
