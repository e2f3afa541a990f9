// Message boxes with buttons and an optional edit field.
#pragma once

// title, text format (split at '|' into lines after formatting), edit buffer or
// nullptr (its field starts with the last line; the text is copied back on
// return whatever the answer), buttons ("!" default, "&" hot letter, "[Fn:label]"
// tags). Returns the chosen button index, -1 for F10, -2 for Esc or F9.
int PromptBox(const char* title, const char* format, char* edit, const char* buttons, ...);
