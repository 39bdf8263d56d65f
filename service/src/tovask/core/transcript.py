"""A session's transcript as the user reads it: Markdown with the title, what was
recorded and when, and every committed segment with its time."""

from __future__ import annotations

from tovask.core.sessions import Session

SOURCES = {
    "microphone": "Microphone",
    "system": "System audio",
    "both": "Microphone and system audio",
    "file": "Imported file",
}
STATES = {
    "live": "Recording",
    "paused": "Paused",
    "processing": "Finishing the transcript",
    "ready": "Ready",
    "failed": "Failed",
    "interrupted": "Interrupted",
}


def timestamp(seconds: float) -> str:
    whole = int(seconds)
    return f"{whole // 3600:02d}:{whole // 60 % 60:02d}:{whole % 60:02d}"


def _escape(text: str) -> str:
    """Text that Markdown shows as it is, on one line."""
    flat = " ".join(text.split())
    return "".join("\\" + c if c in "\\`*_[]<>#" else c for c in flat)


def render(session: Session) -> str:
    source = SOURCES.get(session.source, session.source)
    if session.file is not None:
        source = f"{source}: {_escape(session.file)}"
    lines = [
        f"# {_escape(session.title)}",
        "",
        f"{source} · {session.created_at:%-d %b %Y, %H:%M} · {STATES[session.state]}",
        "",
    ]
    if session.last_error is not None:
        lines += [f"> {_escape(session.last_error)}", ""]
    if session.state == "interrupted":
        lines += ["> Recording stopped unexpectedly; this is the transcript up to then.", ""]
    for segment in session.segments:
        lines.append(f"**[{timestamp(segment.start)}]** {_escape(segment.text)}")
        lines.append("")
    if not session.segments and session.ended:
        lines += ["_Nothing was recognised._", ""]
    return "\n".join(lines)
