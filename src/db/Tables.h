#pragma once
// The descriptors of the library's three tables, built once on first use and shared by all
// threads afterwards.
#include "db/DownloadTask.h"
#include "db/Emulator.h"
#include "db/Game.h"
#include "db/Table.h"

namespace db {

const orm::Table<Game> &gameTable();
const orm::Table<DownloadTask> &downloadTaskTable();
const orm::Table<Emulator> &emulatorTable();

// The table of a row type.
template <class Row>
const orm::Table<Row> &tableOf();
template <>
inline const orm::Table<Game> &tableOf<Game>() { return gameTable(); }
template <>
inline const orm::Table<DownloadTask> &tableOf<DownloadTask>() { return downloadTaskTable(); }
template <>
inline const orm::Table<Emulator> &tableOf<Emulator>() { return emulatorTable(); }

} // namespace db
