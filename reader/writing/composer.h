// The composer: new mail, new news articles, replies by mail, follow-ups by
// news and the re-send of the user's own messages. It asks for the fields in
// the compose dialog, prepares the text (quoting the source article) in a
// temporary edit file, runs the external editor on it and queues the result
// as an outgoing file. It owns its fields and the edit file for one call.
#pragma once

enum ComposeKind {
  COMPOSE_NEW_MAIL = 18,
  COMPOSE_NEW_NEWS = 19,
  COMPOSE_REPLY_MAIL = 21,
  COMPOSE_REPLY_NEWS = 22,
};

// text: the source article's header block (or whole text), nullptr for a new
// message from the main menu; the store's current article and group are the
// source. own: the source is one of the user's own messages. Returns 0 when
// the message was queued or abandoned by the user, -1 after a shown file
// error (the edited text then stays in the edit file).
int Compose(const char* text, int kind, bool own);

// True when the store's current article is one of the user's own messages:
// every entry of the replies area, and folder articles with the own flag.
bool CurrentArticleIsOwn();
