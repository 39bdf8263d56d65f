#pragma once

// The program's one entry: "--icon" <path> draws the icon, "--render" <path> runs the
// self-checks and renders the previews, anything else starts the tray application.
// The two file modes need no display and never contact the service.
namespace Main {

// Returns the process's exit status; failures of the file modes go to standard error.
int main(int &argc, char **argv);

} // namespace Main
