// Kill entries from the reader: the articles sharing the current article's
// subject or author are deleted at once, and a kill line may be appended to the
// action file for the indexer's and the reader's later runs.
#pragma once

// 0 when the articles were killed (a line appended or not), -1 when the action
// file could not be opened for appending (reported; the kill stays).
int AddKillEntry(bool bySubject);
