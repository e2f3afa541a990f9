// The fixed file names of the spool set, the folder directory and the
// programs' temporary and journal files: each spelled once here, and both
// programs build their paths from these. A folder's own files take its base
// name and the extensions below.
#pragma once

// The spool directory: the news and mail texts, their indexes, the action
// file, the subscriptions and the reader's lock.
inline constexpr char kNewsTextName[] = "incoming.nws";
inline constexpr char kMailTextName[] = "incoming.mai";
inline constexpr char kNewsIndexName[] = "incoming.idx";
inline constexpr char kArticleIndexName[] = "incoming.tva";
inline constexpr char kGroupIndexName[] = "incoming.tvg";
inline constexpr char kActionFileName[] = "incoming.act";
inline constexpr char kSubscriptionName[] = "incoming.jn";
inline constexpr char kLockName[] = "tvk.lck";

// The queued outgoing files: "outgoing." and a kind letter with two digits,
// numbered through the sequence file of the folder directory.
inline constexpr char kOutgoingPrefix[] = "outgoing.";
inline constexpr char kSequenceName[] = "outgoing.seq";

// The folder directory: the folder list, the signatures and the MIME preamble;
// a folder's index and text are its base name with these extensions.
inline constexpr char kFolderListName[] = "folders.tvg";
inline constexpr char kMailSignatureName[] = "mail.sig";
inline constexpr char kNewsSignatureName[] = "news.sig";
inline constexpr char kMimePreambleName[] = "tvkmime.txt";
inline constexpr char kFolderIndexExtension[] = "tva";
inline constexpr char kFolderTextExtension[] = "nws";

// Journals of the saves that replace several files at once: the reader's
// save of the news area and of the folder area, and every indexer commit.
inline constexpr char kReaderNewsJournalName[] = "incoming.xrj";
inline constexpr char kReaderFolderJournalName[] = "folders.xrj";
inline constexpr char kIndexerJournalName[] = "incoming.xxj";

// Temporary files: the indexer's ("incoming.xx?", and the converted Unix
// mailbox), the reader's ("incoming.xr?" in the spool, "*.xr?" for folders)
// and the kill entries' rewrite of the action file.
inline constexpr char kIndexerArticleTemp[] = "incoming.xxa";
inline constexpr char kIndexerGroupTemp[] = "incoming.xxg";
inline constexpr char kIndexerNewsIndexTemp[] = "incoming.xxi";
inline constexpr char kIndexerMailTemp[] = "incoming.xxm";
inline constexpr char kIndexerNewsTemp[] = "incoming.xxn";
inline constexpr char kIndexerTemps[] = "incoming.xx?";
inline constexpr char kUnixMailTemp[] = "incoming.unx";
inline constexpr char kReaderNewsTemps[] = "incoming.xr?";
inline constexpr char kReaderFolderTemps[] = "*.xr?";
inline constexpr char kActionFileTemp[] = "incoming.xrk";

// The reader's working files of the outgoing queue: "tvk_" and the queued
// file's extension (m07, n12) with ".tmp" in the spool directory, and the
// sequence file's in the folder directory.
inline constexpr char kOutgoingTempPrefix[] = "tvk_";
inline constexpr char kOutgoingTempSuffix[] = ".tmp";
inline constexpr char kOutgoingTemps[] = "tvk_???.tmp";
inline constexpr char kSequenceTempName[] = "tvk_seq.tmp";
