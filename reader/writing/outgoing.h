// The outgoing file: the queue names numbered through outgoing.seq, the Date
// and Message-ID texts, the header block, plain and multipart bodies, and
// putting the finished file in place in one step, so the sending software
// never sees half a message and a queued message is never replaced.
#pragma once

#include <cstdint>

#include "kit/dos.h"
#include "reader/writing/fields.h"

// What the composer hands over for one outgoing file.
struct OutgoingMessage {
  const ComposeFields* fields;
  bool mail;               // mail (To:) or news (Newsgroups:)
  bool reply;              // References from the source's headers
  bool signature;          // mail.sig or news.sig after the text
  bool attachMessage;      // the source article as a message/rfc822 part
  const char* sourceText;  // the source article's header block, or nullptr
  DosFile* sourceFile;     // the source's data file, for attach message
  int64_t sourceOffset, sourceLength;
  bool own;                // a re-send of an own message (no In-Reply-To)
  const char* editPath;    // the edited text's file, for a read error
  const char* sourcePath;  // the source's data file, for a read error
};

enum { OUTGOING_MAX_NUMBER = 98 };

// Takes the number outgoing.seq names, or the next one (98 wraps to 00) whose
// outgoing.m and outgoing.n files are both free, stores the number after it
// in outgoing.seq (replaced through a temporary file) and makes path (80
// bytes) "<spool>\outgoing.m07" or ".n07". Returns 0; -1 with an empty path
// when outgoing.seq cannot be written; -1 with the name the counter gave when
// all 99 numbers are queued.
int NextOutgoingName(char* path, bool mail);

// Writes the outgoing file at path from the edited text in edited (open for
// binary reading at its start): header block and body. Every failure is
// shown in a "File Error" box; an attachment that cannot be opened is left
// out and the rest is written; a read error in the text, the signature, an
// attachment or the attached article ("read" and its path) queues nothing.
// 0, or -1 when no file was queued.
int WriteOutgoingFile(const OutgoingMessage* message, DosFile* edited, const char* path);

// Queues a byte-for-byte copy of the news file newsPath as the next mail
// file, for the Cc recipients of a news article. 0, or -1 after a shown error.
int QueueMailCopy(const char* newsPath);

// Copies in (from its position to its end) to out, writing every LF that has
// no CR before it as CR LF; text that already has CR LF passes unchanged.
void CopyWithCrLf(DosFile* in, DosFile* out);
