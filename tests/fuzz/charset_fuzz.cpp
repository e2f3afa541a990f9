// Fuzz target: conversion to Latin-1 and HTML references. The first byte
// picks a charset, the rest is the text, converted whole and in two pieces
// with the left-over carried as the article walk does.
#include <cstdint>
#include <string>

#include "store/charset.h"
#include "store/entities.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const char* const charsets[] = {nullptr,     "utf-8",       "iso-8859-2", "windows-1252", "koi8-r",
                                         "shift_jis", "iso-2022-jp", "utf-16",     "x-none",       "us-ascii"};
  if (size == 0) return 0;
  const char* charset = charsets[data[0] % (sizeof charsets / sizeof charsets[0])];
  std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
  TextBuffer out;
  ConvertToLatin1(charset, text.data(), text.size(), false, &out);
  size_t half = text.size() / 2;
  size_t used = ConvertToLatin1(charset, text.data(), half, true, &out);
  std::string rest = text.substr(used);
  ConvertToLatin1(charset, rest.data(), rest.size(), false, &out);
  for (size_t i = 0; i < text.size(); i++)
    if (text[i] == '&') i += DecodeEntity(text.data() + i, text.size() - i, &out);
  TextFree(&out);
  return 0;
}
