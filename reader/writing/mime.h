// MIME attachment parts: the part headers for one attached file, the content
// type guessed from its first bytes and its bytes in base64. The multipart
// skeleton around the parts (boundaries, preamble) belongs to the outgoing file.
#pragma once

#include <cstddef>

#include "kit/dos.h"

// Writes the part for the file at path: its headers, its bytes in base64 and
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

// The file's name as it goes into name="..." and filename="...": the path
// after its last '\' or '/' and then after its last ':', with '"' and '\'
// escaped by a backslash and CR, LF and NUL left out, so the name can
// neither end the parameter nor the header line. size includes the NUL;
// a name that does not fit is cut at a whole character.
void AttachmentName(const char* path, char* out, size_t size);
