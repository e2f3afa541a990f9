// The grammar of one line of the action file incoming.act, read alike by the
// indexer (which applies every rule) and the reader (which applies the kill
// rules to freshly loaded news):
//   commands "=" key-letter key-text      everything from ';' is a comment
// Commands: K (kill, repeatable), M<two digits><group> (move), W<path> (write).
// Key letters: F (From), S (Subject), T (each To address). Both parts are
// stripped of white space at both ends; blanks right after the key letter
// belong to the key text.
#pragma once

#include "kit/dos.h"

enum { ACTION_MOVE = 0x04, ACTION_KILL = 0x08, ACTION_WRITE = 0x10 };
enum { KEY_FROM = 1, KEY_SUBJECT = 2, KEY_TO = 3 };
enum { ACTION_LINE_CHUNK = 255 };  // lines are read 254 characters at a time

// One rule line as parsed. The texts point into the parsed line or into
// command, so they live as long as both.
struct ActionLine {
  int actions;                      // ACTION_* bits
  const char* actionText;           // Move: two priority digits and the group name; Write: the path; else nullptr
  int key;                          // KEY_*
  const char* keyText;              // never empty
  const char* commandPart;          // the command part as it stood before the '=' (for error reports)
  char command[ACTION_LINE_CHUNK];  // the stripped command part
};

// Parses one line piece (as ReadActionLine gives it) in place. 0: a rule;
// -2: no rule (no '=', or an empty part), ignored without message; -1: a
// faulty line, *error naming the fault ("Unrecognised command", ...).
int ParseActionLine(char* line, ActionLine* rule, const char** error);

// Reads the next line piece of an action file opened "rb": at most 254
// characters; a longer line arrives as several pieces. 0 at the end.
size_t ReadActionLine(DosFile* file, char* line);
