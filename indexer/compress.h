// Spool compression: incoming.mai and incoming.nws rewritten in separator
// format without killed articles, with incoming.idx and the index files.
#pragma once

// 0 done; -1 an output could not be created or written (originals kept);
// -2 a spool file changed since the scan (originals and the scan's index kept).
int CompressSpool();
