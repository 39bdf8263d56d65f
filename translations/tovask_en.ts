<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>AccessPanel</name>
    <message>
        <source>Approve each permission in macOS. If asked, reopen Tovask and choose Check permissions from the gear menu.</source>
        <translation>Approve each permission on your desktop. If asked, reopen Tovask and choose Check permissions from the gear menu.</translation>
    </message>
    <message>
        <source>Mac audio  ·  optional</source>
        <translation>System audio  ·  optional</translation>
    </message>
    <message>
        <source>Input Monitoring</source>
        <translation>Input group</translation>
    </message>
    <message>
        <source>Recognize your dictation shortcut.</source>
        <translation>Join it to use your dictation shortcut.</translation>
    </message>
    <message>
        <source>Hear calls and other Mac playback.</source>
        <translation>Hear calls and other system playback.</translation>
    </message>
    <message>
        <source>Missing in Settings? Use + to add Tovask.</source>
        <translation>No sound output with a monitor: choose a real output in your sound settings.</translation>
    </message>
    <message>
        <source>Show in Finder</source>
        <translation>System audio help</translation>
    </message>
    <message>
        <source>Show Tovask in Finder</source>
        <translation>Open the help on system audio</translation>
    </message>
    <message>
        <source>Tovask will retry both Option keys when the first three permissions are allowed.</source>
        <translation>Tovask will retry both Alt keys when the first three permissions are allowed.</translation>
    </message>
    <message>
        <source>Choose Retry shortcut after granting permission. Allow any helper macOS identifies.</source>
        <translation>Choose Retry shortcut after granting permission. Allow any helper your desktop identifies.</translation>
    </message>
</context>
<context>
    <name>DictationStatus</name>
    <message>
        <source>Option</source>
        <translation>Alt</translation>
    </message>
    <message>
        <source>Right Option</source>
        <translation>Right Alt</translation>
    </message>
    <message>
        <source>Allow access in Settings</source>
        <translation>Join the input group to dictate</translation>
    </message>
</context>
<context>
    <name>MeetingForm</name>
    <message>
        <source>Only titles and times appear here. Your calendar stays on this Mac.</source>
        <translation>Only titles and times appear here. Your calendar stays on this computer.</translation>
    </message>
    <message>
        <source>Allow calendar access in System Settings → Privacy &amp; Security → Calendars, or type a title above.</source>
        <translation>Add a calendar in Evolution or khal, or list its folder in Tovask.conf, or type a title above.</translation>
    </message>
    <message>
        <source>This title applies once. Start transcription separately in the menu bar.</source>
        <translation>This title applies once. Start transcription separately in the tray.</translation>
    </message>
</context>
<context>
    <name>MinimizeButton</name>
    <message>
        <source>Minimize to menu bar</source>
        <translation>Minimize to tray</translation>
    </message>
</context>
<context>
    <name>Panel</name>
    <message>
        <source>Minimize to menu bar (Ctrl+M). Recording continues.</source>
        <translation>Minimize to tray (Ctrl+M). Recording continues.</translation>
    </message>
    <message>
        <source>Minimize to menu bar (Ctrl+M)</source>
        <translation>Minimize to tray (Ctrl+M)</translation>
    </message>
</context>
<context>
    <name>SettingsView</name>
    <message>
        <source>Option dictation</source>
        <translation>Alt dictation</translation>
    </message>
    <message>
        <source>Option dictation only. Live calls use the system default.</source>
        <translation>Alt dictation only. Live calls use the system default.</translation>
    </message>
    <message>
        <source>Use either Option key</source>
        <translation>Use either Alt key</translation>
    </message>
    <message>
        <source>Mac audio permissions ↗</source>
        <translation>System audio permissions ↗</translation>
    </message>
    <message>
        <source>Allow Microphone, Accessibility and Input Monitoring for dictation. Mac audio needs Screen &amp; System Audio Recording.</source>
        <translation>Allow Microphone and Accessibility and join the input group for dictation. System audio needs a sound output with a monitor.</translation>
    </message>
    <message>
        <source>Reset to Right Option</source>
        <translation>Reset to Right Alt</translation>
    </message>
</context>
<context>
    <name>Source</name>
    <message>
        <source>Mac audio</source>
        <translation>System audio</translation>
    </message>
    <message>
        <source>Everything playing on your Mac, including calls.</source>
        <translation>Everything playing on your computer, including calls.</translation>
    </message>
    <message>
        <source>Your mic and all Mac audio. Try headphones for calls.</source>
        <translation>Your mic and all system audio. Try headphones for calls.</translation>
    </message>
</context>
<context>
    <name>StatusRow</name>
    <message>
        <source>⌥</source>
        <translation>Alt</translation>
    </message>
</context>
<context>
    <name>VocabularyPage</name>
    <message>
        <source>Set how names and phrases appear in your dictation. Changes stay on this Mac.</source>
        <translation>Set how names and phrases appear in your dictation. Changes stay on this computer.</translation>
    </message>
</context>
<context>
    <name>AccessibilityOff</name>
    <message>
        <source>Focus an editable field first, or choose Copy last.</source>
        <translation>Turn on Accessibility in Check permissions first, or choose Copy last.</translation>
    </message>
</context>
</TS>
