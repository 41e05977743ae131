// SPDX-License-Identifier: GPL-3.0-or-later

#pragma once

// A VFS over SQLite's default one for a connection that reads a whole table: it reads the database file in pieces of
// a quarter of a megabyte rather than a page (4 KB) at a time, and hands SQLite its pages from the piece. Reading the
// users for the find otherwise spends more than half its time in the kernel, one call per page.
//
// A piece is used only while the lock it was read under lasts: with a rollback journal nobody can change the file
// while a shared lock is held; with a write-ahead log each read transaction takes a read mark in the log's index
// (which ends the piece), and the pages of the file that a reader reads from the file are not written while its
// mark stands. Everything else goes to the default VFS as it is.
namespace ReadAheadVfs {

// The VFS's name for Sqlite::Connection::open; null when SQLite has no default VFS to read through.
const char* name();

} // namespace ReadAheadVfs
