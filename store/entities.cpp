// HTML character references (see entities.h).
#include "store/entities.h"

#include <cstdlib>
#include <cstring>

#include "store/charset.h"

namespace {

// The names of the Latin-1 characters 160 to 255, in order.
const char* const kLatin1Names[96] = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",    "copy",   "ordf",
    "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn", "sup2",   "sup3",   "acute",  "micro",
    "para",   "middot", "cedil",  "sup1",   "ordm",   "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave",
    "Aacute", "Acirc",  "Atilde", "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",
    "Igrave", "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde", "Ouml",
    "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",  "szlig",  "agrave", "aacute",
    "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil", "egrave", "eacute", "ecirc",  "euml",   "igrave",
    "iacute", "icirc",  "iuml",   "eth",    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide",
    "oslash", "ugrave", "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml"};

struct NamedCharacter {
  const char* name;
  unsigned code;
};

// Characters outside the 160 to 255 run, so each entry carries its own code. Order is free, since
// the search is linear and no name occurs twice.
const NamedCharacter kOtherNames[] = {
    {"amp", '&'},       {"lt", '<'},        {"gt", '>'},        {"quot", '"'},      {"apos", '\''},
    {"ndash", 0x2013},  {"mdash", 0x2014},  {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"sbquo", 0x201A},
    {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"bdquo", 0x201E},  {"hellip", 0x2026}, {"bull", 0x2022},
    {"euro", 0x20AC},   {"trade", 0x2122},  {"lsaquo", 0x2039}, {"rsaquo", 0x203A}, {"ensp", 0x2002},
    {"emsp", 0x2003},   {"thinsp", 0x2009}, {"zwnj", 0x200C},   {"zwj", 0x200D},    {"dagger", 0x2020},
    {"Dagger", 0x2021}, {"permil", 0x2030}, {"OElig", 0x152},   {"oelig", 0x153},   {"Scaron", 0x160},
    {"scaron", 0x161},  {"Yuml", 0x178},    {"fnof", 0x192},    {"circ", 0x2C6},    {"tilde", 0x2DC},
    {"minus", 0x2212},
};

// Compares names with their case, as it must: "dagger" and "Dagger" are different characters. 0
// can mean an unknown name because no entry has that code.
unsigned CodeOfName(const char* name) {
  // The position gives the code: "eacute" is at index 73, so it yields 233.
  for (int i = 0; i < 96; i++)
    if (strcmp(kLatin1Names[i], name) == 0) return 160u + unsigned(i);
  for (const NamedCharacter& entry : kOtherNames)
    if (strcmp(entry.name, name) == 0) return entry.code;
  return 0;
}

// Codes that are their own byte in Latin-1 are appended directly; the rest are encoded as UTF-8
// and passed to the charset converter, so 0x2019 goes there as E2 80 99. DecodeEntity never passes
// 0, a surrogate or 0x80 to 0x9F.
void AppendCode(unsigned code, TextBuffer* out) {
  if (code == 0xA0) code = ' ';  // a no-break space shows as a blank
  if (code < 0x80 || (code >= 0xA0 && code < 0x100)) {
    TextAppendChar(out, static_cast<char>(code));
    return;
  }
  char utf8[4];
  size_t n;
  if (code < 0x800) {
    utf8[0] = char(0xC0 | (code >> 6));
    utf8[1] = char(0x80 | (code & 0x3F));
    n = 2;
  } else if (code < 0x10000) {
    utf8[0] = char(0xE0 | (code >> 12));
    utf8[1] = char(0x80 | ((code >> 6) & 0x3F));
    utf8[2] = char(0x80 | (code & 0x3F));
    n = 3;
  } else {
    utf8[0] = char(0xF0 | (code >> 18));
    utf8[1] = char(0x80 | ((code >> 12) & 0x3F));
    utf8[2] = char(0x80 | ((code >> 6) & 0x3F));
    utf8[3] = char(0x80 | (code & 0x3F));
    n = 4;
  }
  ConvertToLatin1("UTF-8", utf8, n, false, out);
}

}  // namespace

size_t DecodeEntity(const char* in, size_t n, TextBuffer* out) {
  // The most characters between '&' and ';'. It bounds the scan, so a stray '&' in long text costs
  // little, and it sizes name.
  enum { LONGEST = 10 };
  if (n < 3 || in[0] != '&') return 0;
  size_t end = 1;
  while (end < n && end <= LONGEST && in[end] != ';') end++;
  // Refuses text that ends before the ';', a name that is too long, and the empty "&;".
  if (end >= n || in[end] != ';' || end == 1) return 0;
  char name[LONGEST + 1];
  memcpy(name, in + 1, end - 1);
  name[end - 1] = '\0';
  unsigned code = 0;
  if (name[0] == '#') {
    char* stop = nullptr;
    bool hex = name[1] == 'x' || name[1] == 'X';
    unsigned long value = strtoul(name + (hex ? 2 : 1), &stop, hex ? 16 : 10);
    // Refuses a reference without digits ("&#;"), one with anything after them ("&#12a;"), and
    // values that are zero, beyond Unicode or surrogates, which UTF-8 cannot carry.
    if (stop == name + (hex ? 2 : 1) || *stop != '\0' || value == 0 || value > 0x10FFFF ||
        (value >= 0xD800 && value <= 0xDFFF))
      return 0;
    code = unsigned(value);
    if (code >= 0x80 && code < 0xA0) code = '?';  // C1 controls are not text
  } else {
    code = CodeOfName(name);
    if (code == 0) return 0;
  }
  AppendCode(code, out);
  // end is the index of the ';', so "&amp;" has end 4 and takes 5 bytes. Every return of 0 comes
  // before AppendCode, leaving out untouched.
  return end + 1;
}
