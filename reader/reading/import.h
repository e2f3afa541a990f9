// Import and write-to-file: text files named by a pattern with wildcards
// filed into folders, and the current article written to a file.
#pragma once

#include <cstdint>

struct MimeView;
struct MimePart;

enum { IMPORT_NEWS = 1, IMPORT_MAIL = 2 };

// Asks for a file pattern and news or mail, then imports every match. group
// (or -1) gives the proposed folder, article (or -1) the proposed subject and
// author. Nonzero when the last matching file could be opened.
int ImportArticles(int32_t group, int32_t article);
// Writes the current article from its group's text file to a file the user
// names; text (the article in memory, or nullptr) offers writing without the
// header. 0 when written or cancelled, -1 after a reported failure.
int WriteArticleToFile(const char* text);
// Writes one part of the current article (as DecodeArticle recorded it in
// view), decoded, to a file the user names, through the same prompts and the
// same safe replacement. 0 when written or cancelled, -1 after a reported failure.
int WritePartToFile(const MimeView* view, const MimePart* part);
