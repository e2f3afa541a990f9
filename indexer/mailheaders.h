// An article's subject and author read by the shared header walk
// (store/headers.h), from the bytes already in the read window or through
// the stream; for mail with the To and Cc addresses matched against the
// action file's address rules.
#pragma once

#include <cstdint>

#include "indexer/window.h"
#include "kit/dos.h"

// Fills subject and author from the article's bytes in the window. Returns
// false when the window does not hold enough of the article to decide.
bool HeadersFromWindow(const SpoolReader* r, int64_t start, int64_t length, char* subject, char* author);

// ParseMailHeaders on the bytes in the window. False when the window does
// not hold the whole header; *matched is then unset.
bool MailHeadersFromWindow(const SpoolReader* r, int64_t start, int64_t length, char* subject, char* author,
                           bool* matched);

bool ParseAddresses(bool fresh, const char* text);

// Subject and author of the mail article at the stream's position, reading at
// most limit bytes; matches the address and header rules. True when any matched.
bool ParseMailHeaders(DosFile* stream, char* subject, char* author, int64_t limit);
