// The composer: prefilled fields, the compose dialog, the edit file with the
// quoted source, the editor, and the hand-over to the outgoing file.
#include "reader/writing/composer.h"

#include <strings.h>

#include <cstdio>
#include <cstring>

#include "kit/mem.h"
#include "kit/screen/dialog.h"
#include "kit/screen/graphics.h"
#include "reader/shell/editor.h"
#include "reader/shell/settings.h"
#include "reader/shell/store.h"
#include "reader/shell/utils.h"
#include "reader/writing/fields.h"
#include "reader/writing/outgoing.h"
#include "store/headers.h"
#include "store/mimeparts.h"
#include "store/records.h"

namespace {

enum {
  ITEM_TO,
  ITEM_CC,
  ITEM_SUBJECT,
  ITEM_ATTACH,
  ITEM_SIGNATURE,
  ITEM_QUOTE,
  ITEM_ATTACH_MESSAGE,
  ITEM_OK,
  ITEM_CANCEL,
  ITEM_COUNT,
  // "Re: " plus 122 characters makes 126, which stays within SUBJECT_MAXIMUM (128).
  REPLY_SUBJECT_KEPT = 122,  // characters of a subject after "Re: "
};

// The title of the compose dialog for a follow-up to an article whose
// Followup-To is "poster": no server takes that as a newsgroup.
const char POSTER_TITLE[] = "Mail - the poster asks for answers by mail";

// One message being composed.
struct Composition {
  ComposeFields fields;
  bool mail, reply, own;
  bool toPoster;  // a follow-up that goes by mail, as its Followup-To asks
  // Start values of the three check boxes, overwritten when the dialog is accepted.
  bool quote, signature, attachMessage;
};

// ---- Prefill ---------------------------------------------------------------

bool HasReplyPrefix(const char* subject) {
  return (subject[0] == 'r' || subject[0] == 'R') && (subject[1] == 'e' || subject[1] == 'E') && subject[2] == ':';
}

// The current article's subject, with "Re: " in front unless it has one.
void SetReplySubject(Composition* c) {
  const char* subject = Store.currentArticle && Store.currentArticle->subject ? Store.currentArticle->subject : "";
  if (HasReplyPrefix(subject)) {
    SetField(&c->fields.subject, subject, SUBJECT_MAXIMUM);
    return;
  }
  char text[SUBJECT_MAXIMUM + 1];
  snprintf(text, sizeof text, "Re: %.*s", static_cast<int>(REPLY_SUBJECT_KEPT), subject);
  SetField(&c->fields.subject, text, SUBJECT_MAXIMUM);
}

// The first of two headers the source has, into *field.
void FirstHeader(const char* text, const char* name, const char* fallback, char** field, size_t maximum) {
  // A header that is present but blank still counts as found: the field stays empty and the
  // fallback is not tried.
  if (!GetHeader(text, name, field, maximum)) GetHeader(text, fallback, field, maximum);
}

// True for the Followup-To value "poster" (any case, blanks around it).
bool IsPoster(const char* to) {
  if (!to) return false;
  while (*to == ' ' || *to == '\t') to++;
  if (strncasecmp(to, "poster", 6) != 0) return false;
  for (to += 6; *to == ' ' || *to == '\t';) to++;
  return *to == '\0';
}

void PrefillReply(Composition* c, const char* text) {
  ComposeFields* f = &c->fields;
  if (c->own) {
    c->mail = !GetHeader(text, "Newsgroups: ", &f->to, TO_MAXIMUM);
    if (c->mail) GetHeader(text, "To: ", &f->to, TO_MAXIMUM);
  } else if (c->mail) {
    FirstHeader(text, "Reply-To: ", "From: ", &f->to, TO_MAXIMUM);
  } else {
    FirstHeader(text, "Followup-To: ", "Newsgroups: ", &f->to, TO_MAXIMUM);
    if (IsPoster(f->to)) {
      c->mail = c->toPoster = true;  // the poster asks for answers by mail
      SetField(&f->to, nullptr, 0);
      FirstHeader(text, "Reply-To: ", "From: ", &f->to, TO_MAXIMUM);
    }
  }
  if (Store.area == AreaReplies)
    GetHeader(text, "Subject: ", &f->subject, SUBJECT_MAXIMUM);
  else
    SetReplySubject(c);
}

void Prefill(Composition* c, const char* text, int kind) {
  if (c->reply) PrefillReply(c, text);
  if (kind == COMPOSE_NEW_NEWS && Store.area != AreaReplies && Store.currentGroup)
    SetField(&c->fields.to, Store.currentGroup->name, TO_MAXIMUM);
  // Cc is carried over only from an own message; a reply to someone else starts with it empty.
  if (c->own) GetHeader(text, "Cc: ", &c->fields.cc, CC_MAXIMUM);
}

// ---- The compose dialog ----------------------------------------------------

void DefineDialog(DialogItem items[ITEM_COUNT], const Composition* c) {
  // One row per ITEM_ value, in the same order, because the items are later addressed by index.
  const DialogItem definition[ITEM_COUNT] = {
      {7, 7, 610, 14, 0, DITEM_EDIT, c->mail ? "&To:" : "&Newsgroup(s):", FONT_SMALL, nullptr, TO_MAXIMUM},
      {7, 27, 610, 14, 0, DITEM_EDIT, "&Cc:", FONT_SMALL, nullptr, CC_MAXIMUM},
      {7, 47, 610, 14, 0, DITEM_EDIT, "&Subject:", FONT_SMALL, nullptr, SUBJECT_MAXIMUM},
      {7, 67, 610, 14, 0, DITEM_EDIT, "Attach &file(s):", FONT_SMALL, nullptr, ATTACH_MAXIMUM},
      {227, 96, 15, 15, 0, DITEM_CHECK, "&Add signature?"},
      {227, 116, 15, 15, 0, DITEM_CHECK, c->own ? "Use Original &Message?" : "Quote &Message?"},
      {227, 136, 15, 15, 0, DITEM_CHECK, "Attach Messa&ge?"},
      {49, 119, 100, 25, 0, DITEM_BUTTON, "OK"},
      {479, 119, 100, 25, 0, DITEM_BUTTON, "Cancel"},
  };
  for (int i = 0; i < ITEM_COUNT; i++) items[i] = definition[i];
}

// Picks the first empty field, or OK when To, Cc and Subject are all filled. A reply with To and
// Subject prefilled therefore starts on Cc.
int InitialFocus(const ComposeFields* f, bool secondPass) {
  if (secondPass) return ITEM_ATTACH;
  if (!f->to) return ITEM_TO;
  if (!f->cc) return ITEM_CC;
  if (!f->subject) return ITEM_SUBJECT;
  return ITEM_OK;
}

void SetDialogItems(Dialog* dialog, const Composition* c) {
  DialogSetItem(dialog, ITEM_TO, c->fields.to, 0);
  DialogSetItem(dialog, ITEM_CC, c->fields.cc, 0);
  DialogSetItem(dialog, ITEM_SUBJECT, c->fields.subject, 0);
  DialogSetItem(dialog, ITEM_ATTACH, c->fields.attach, 0);
  DialogSetItem(dialog, ITEM_SIGNATURE, nullptr, c->signature);
  DialogSetItem(dialog, ITEM_QUOTE, nullptr, c->quote);
  DialogSetItem(dialog, ITEM_ATTACH_MESSAGE, nullptr, c->attachMessage);
}

void ReadDialogField(const Dialog* dialog, int item, char** field, size_t maximum) {
  // Sized for the longest of the four edit fields, To and Cc with 512 characters plus the NUL.
  // SetField turns an empty text into nullptr, which the tests for an empty field rely on.
  char text[TO_MAXIMUM + 1];
  DialogGetItem(dialog, item, text, sizeof text);
  SetField(field, text, maximum);
}

void ReadDialogItems(const Dialog* dialog, Composition* c) {
  ReadDialogField(dialog, ITEM_TO, &c->fields.to, TO_MAXIMUM);
  ReadDialogField(dialog, ITEM_CC, &c->fields.cc, CC_MAXIMUM);
  ReadDialogField(dialog, ITEM_SUBJECT, &c->fields.subject, SUBJECT_MAXIMUM);
  ReadDialogField(dialog, ITEM_ATTACH, &c->fields.attach, ATTACH_MAXIMUM);
  c->signature = DialogGetItem(dialog, ITEM_SIGNATURE, nullptr, 0) == 1;
  c->quote = DialogGetItem(dialog, ITEM_QUOTE, nullptr, 0) == 1;
  c->attachMessage = DialogGetItem(dialog, ITEM_ATTACH_MESSAGE, nullptr, 0) == 1;
}

// Shows the dialog once. 0 accepted (fields read back), -1 cancelled.
int RunDialogOnce(Composition* c, bool secondPass) {
  ShowPromptKeys("Cancel", "OK");
  DialogItem items[ITEM_COUNT];
  DefineDialog(items, c);
  // 6 pixels taller than the items' layout asks, so that the last check box
  // keeps the margin the first field has above it instead of touching the frame.
  Dialog dialog = {635, 173, 0, 0, ITEM_COUNT, items};
  DialogOpen(&dialog);
  SetDialogItems(&dialog, c);
  DialogSetFocus(&dialog, InitialFocus(&c->fields, secondPass));
  DialogShow(&dialog, -1, -1, c->toPoster ? POSTER_TITLE : c->mail ? "Mail" : "News");
  int result = DialogRun(&dialog);
  if (result != -2 && result != ITEM_CANCEL) ReadDialogItems(&dialog, c);
  DialogClose(&dialog);
  DrawStandingKeys();
  return result == -2 || result == ITEM_CANCEL ? -1 : 0;
}

// True when the Attach pattern's first match exists and can be read, and no
// match has a path too long to be attached (it is reported: sending without
// it would drop it silently).
bool AttachmentReadable(const char* pattern) {
  FindPathRecord record;
  if (FindFirstPath(pattern, &record, DOS_ATTR_ARCHIVE) != 0) {
    ReportTooLongNames(&record);
    return false;
  }
  DosFile* file = DosOpen(record.path, "rb");
  if (!file) return false;
  DosClose(file);
  while (FindNextPath(&record) == 0) continue;
  ReportTooLongNames(&record);
  return record.tooLong == 0;
}

// 0 accepted, -1 cancelled. A bad attachment brings the dialog back with
// the focus on Attach, or clears Attach.
int ComposeDialog(Composition* c) {
  for (bool secondPass = false;; secondPass = true) {
    if (RunDialogOnce(c, secondPass) != 0) return -1;
    // An empty Attach field is accepted without a check. Otherwise a failed check and a yes show
    // the dialog again with everything typed so far, since the fields were read back.
    if (!c->fields.attach || AttachmentReadable(c->fields.attach)) break;
    if (!AskYesNo("Cannot read file attachment? Re-enter?")) {
      SetField(&c->fields.attach, nullptr, 0);
      break;
    }
  }
  // Expanded only after the loop, so a dialog shown again still has the names as typed. For news,
  // To holds the newsgroups and is expanded too.
  ExpandAliases(&c->fields.to, ConfigPath);
  ExpandAliases(&c->fields.cc, ConfigPath);
  return 0;
}

// ---- Edit file and outgoing file -------------------------------------------

// The source article's body into the edit file: after an attribution line and
// with the prefix, or unchanged for an own message. 0, or -1 when the
// article could not be read whole (the error is shown).
int QuoteSource(DosFile* edit, const Composition* c, const char* text) {
  const ArticleEntry* article = Store.currentArticle;
  if (!article || OpenGroupText() != 0) return 0;
  bool whole;
  if (!c->own) {
    // What the user read: the decoded text, in the edit file's charset.
    char attribution[HEADER_TEXT_SIZE + 16];
    snprintf(attribution, sizeof attribution, "%s writes:", article->author ? article->author : "");
    bool news = Store.currentGroup && (Store.currentGroup->flags & GROUP_NEWS);
    whole = DosSeek(Store.textFile, article->offset, SEEK_SET) == 0 &&
            QuoteDecodedArticle(Store.textFile, article->length, attribution, Settings.prefix, !news, edit) == 0;
  } else {
    long h = text ? HeaderLength(text) : 0;
    if (h > article->length) h = static_cast<long>(article->length);
    int64_t copied = 0;
    whole = DosSeek(Store.textFile, article->offset + h, SEEK_SET) == 0 &&
            CopyArticle(Store.textFile, edit, article->length - h, nullptr, &copied) == 0 &&
            copied >= article->length - h && DosError(Store.textFile) == 0;
  }
  if (whole) return 0;
  if (DosError(edit)) return 0;  // a write error: reported when the edit file is closed
  char path[PATH_SIZE];
  ShowFileError("read", GroupTextPath(path));
  return -1;
}

// Makes the edit file. 0, or -1 after a shown error.
int PrepareEditFile(char* path, Composition* c, const char* text) {
  SpoolPath(path, Store.area, PATH_TEMPORARY, nullptr);
  DosFile* edit = path[0] ? DosOpen(path, "wbx") : nullptr;  // a fresh name of our own: never through a link
  if (!edit) {
    ShowFileError("create", path);
    return -1;
  }
  if (c->reply && c->quote && QuoteSource(edit, c, text) != 0) {
    DosClose(edit);
    DosRemove(path);
    return -1;
  }
  if (!c->reply) c->attachMessage = false;
  if (DosClose(edit) != 0) {
    DosRemove(path);
    ShowFileError("write", path);
    return -1;
  }
  return 0;
}

OutgoingMessage MessageOf(const Composition* c, const char* text, const char* editPath) {
  static char sourcePath[PATH_SIZE];
  GroupTextPath(sourcePath);
  OutgoingMessage m = {&c->fields, c->mail, c->reply, c->signature, c->attachMessage, text,
                       nullptr,    0,       0,        c->own,       editPath,         sourcePath};
  if (c->attachMessage && Store.currentArticle && OpenGroupText() == 0) {
    m.sourceFile = Store.textFile;
    m.sourceOffset = Store.currentArticle->offset;
    m.sourceLength = Store.currentArticle->length;
  }
  return m;
}

// Queues the edited text in editPath. The edit file is removed only when the
// message is queued. 0, or -1 after a shown error.
int QueueEdited(const Composition* c, const char* text, const char* editPath) {
  DosFile* edited = DosOpen(editPath, "rb");
  if (!edited) {
    ShowFileError("open", editPath);
    return -1;
  }
  char path[PATH_SIZE];
  if (NextOutgoingName(path, c->mail) != 0) {
    DosClose(edited);
    ShowFileError("create", path);
    return -1;
  }
  OutgoingMessage message = MessageOf(c, text, editPath);
  int r = WriteOutgoingFile(&message, edited, path);
  DosClose(edited);
  if (r != 0) return -1;
  DosRemove(editPath);
  if (!c->mail && c->fields.cc) return QueueMailCopy(path);
  return 0;
}

int WriteComposition(Composition* c, const char* text) {
  char editPath[PATH_SIZE];
  if (PrepareEditFile(editPath, c, text) != 0) return -1;
  // A nonzero result from the editor counts as abandoning the message: the edit file is dropped
  // and 0 is returned, as no error occurred.
  if (RunEditor(editPath) != 0) {
    DosRemove(editPath);
    return 0;
  }
  return QueueEdited(c, text, editPath);
}

}  // namespace

bool CurrentArticleIsOwn() {
  if (Store.area == AreaReplies) return true;
  // Checks for a current article before reading its flags, as there may be none.
  return Store.area == AreaFolders && Store.currentArticle && (Store.currentArticle->flags & ARTICLE_OWN);
}

int Compose(const char* text, int kind, bool own) {
  // Zeroing sets every field to nullptr, which matters because SetField frees the old value of a
  // field before replacing it.
  Composition c = {};
  c.reply = kind == COMPOSE_REPLY_MAIL || kind == COMPOSE_REPLY_NEWS;
  c.mail = kind == COMPOSE_NEW_MAIL || kind == COMPOSE_REPLY_MAIL;
  c.own = own;
  c.signature = !own;
  // Quoting starts switched on for replies only, and the signature is off for an own message; the
  // user can change both in the dialog.
  c.quote = c.reply;
  Prefill(&c, text, kind);
  // Cancelling the dialog gives 0, like leaving the editor without a message; the fields are freed
  // on either path.
  int r = ComposeDialog(&c) == 0 ? WriteComposition(&c, text) : 0;
  FreeComposeFields(&c.fields);
  return r;
}
