// MIME attachment parts: the part headers for one attached file, the content
// type guessed from its first bytes and its bytes in base64. The multipart
// skeleton around the parts (boundaries, preamble) belongs to the outgoing file.
#pragma once

#include <cstddef>
#include <cstdint>

#include "kit/dos.h"

// Writes the part for the file at path: its headers (a name with non-ASCII
// characters also as name*= and filename*= in UTF-8, before the quoted form
// with '_' for them), its bytes in base64 and
// the closing empty line. input is the file opened for binary reading at its
// start; output is positioned after the boundary line. The caller closes
// input. Returns 0; write errors show in output's error flag.
int WriteAttachmentPart(DosFile* input, const char* path, DosFile* output);

// "image/gif", "image/jpeg", "video/mpeg", "application/postscript" or
// "application/octet-stream" by the file's first bytes; leaves input at its start.
const char* ContentTypeOf(DosFile* input);

// Encodes from input's position to its end in lines of at most 72 characters,
// each ended by CR LF. A read error ends the input like its end. Memory use
// does not depend on the input's size.
void WriteBase64(DosFile* input, DosFile* output);

// Encodes count bytes as base64 groups (four characters for each three
// bytes, '=' padding, no line ends) into out; returns the characters written.
size_t EncodeBase64(const unsigned char* in, size_t count, char* out);

// The file's name of path: after its last '\' or '/', then after its last ':'.
const char* AttachmentBaseName(const char* path);

// The file's name as it goes into name="..." and filename="...": the path
// after its last '\' or '/' and then after its last ':', with '"' and '\'
// escaped by a backslash and CR, LF and NUL left out, so the name can
// neither end the parameter nor the header line. size includes the NUL;
// a name that does not fit is cut at a whole character.
void AttachmentName(const char* path, char* out, size_t size);

// Copies length bytes of an article from input's position to output as the
// body of a message/rfc822 part: the message alone, without the mailbox's
// envelope line ("From ...") it may start with, and then with the ">From "
// quoting of mboxrd undone (one '>' taken from every ">...>From " line).
// 0, or -1 when the article could not be read whole.
int CopyMessageAlone(DosFile* input, int64_t length, DosFile* output);
