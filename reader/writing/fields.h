// The compose fields: To, Cc, Subject and Attach of one message being
// written, the header values copied into them from a source article and the
// recipient aliases of the configuration file. No CR, LF or NUL byte ever
// enters a field, so no field can add a line to an outgoing header.
#pragma once

#include <cstddef>

enum {
  TO_MAXIMUM = 512,
  CC_MAXIMUM = 512,
  SUBJECT_MAXIMUM = 128,
  ATTACH_MAXIMUM = 32,
  MESSAGE_ID_MAXIMUM = 128,
  REFERENCES_MAXIMUM = 512,
};

// Each an owned text (MemAlloc) or nullptr for an empty field.
struct ComposeFields {
  char* to;  // the recipients of a mail, the newsgroups of an article
  char* cc;
  char* subject;
  char* attach;  // a file name pattern, DOS wildcards allowed
};

void FreeComposeFields(ComposeFields* fields);

// Replaces *field by a copy of the first maximum bytes of text without its
// CR, LF and NUL bytes; an empty result leaves the field empty (nullptr).
void SetField(char** field, const char* text, size_t maximum);

// Looks for the header name ("Message-ID: ", compared without case) in the
// header lines of text (up to the first empty line). When found, *field gets
// its value of at most maximum characters (below 65535) and 1 is returned, else 0 with the
// field unchanged. A line end followed by blanks continues the value (the
// line end and the blanks are dropped); any other CR or LF ends it.
int GetHeader(const char* text, const char* name, char** field, size_t maximum);

// Replaces every comma-separated element of *field (trimmed) by its value in
// the section "ALIAS" of the configuration file at configPath, when it has
// one; the elements are joined by ',' into at most 512 characters. A comma
// inside a quoted string or angle brackets does not separate elements, and
// an alias value "Berg, Ann <ann@x>" gets its display name quoted.
void ExpandAliases(char** field, const char* configPath);
