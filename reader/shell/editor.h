// The external editor named by the editor setting.
#pragma once

// Runs "editor file" through the command interpreter, again while the user
// answers "Resume editing?" with yes. 0, or -1 when no editor is set or the
// command cannot be made.
int RunEditor(const char* path);
