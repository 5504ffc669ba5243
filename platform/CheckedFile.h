#pragma once
// Reading and writing files (sequences, templates, the registry, reports,
// component registrations) only where a regular file is meant, and never reporting a write as
// done that was not. A named pipe would block a reader for ever, and a save that
// renames over a device or a pipe would replace it with a regular file.

#include <QByteArray>
#include <QFile>
#include <QString>

#include "PlatformExport.h"

namespace kelto {

// Opens the file for reading when it is a regular file. Otherwise false, with
// the reason: "No such file or directory", "it is a named pipe, not a regular
// file" ... The open never blocks, even on a pipe put there after the check.
KELTO_PLATFORM_EXPORT bool openRegularFile(QFile& file, QIODevice::OpenMode mode, QString* reason);

// Why a save cannot replace what the path names ("it is a folder, not a regular
// file"); empty for a regular file, or where there is nothing.
KELTO_PLATFORM_EXPORT QString notARegularFile(const QString& path);

// Why no save may replace what the path names: it is not a regular file, its links
// lead round in a loop, its mode keeps it from its owner's writes (root's saves
// included), or this user may not write it. Empty where a save may write there.
KELTO_PLATFORM_EXPORT QString notReplaceable(const QString& path);

// What a save does where the file that replaces an earlier one cannot keep all of
// the earlier file's owner, group, mode, access ACL and extended attributes (a file
// system that refuses them): refuse, or replace it all the same, as after the
// operator was asked.
enum class KeepRights { OrRefuse, AsFarAsPossible };

// Writes the bytes as the file's whole content through a temporary file that
// replaces the file only when every byte reached the disk. Otherwise false, with
// the reason ("No space left on device", "it is a device, not a regular file", or
// why notReplaceable refuses it), and the earlier file is kept as it was. The file
// that replaces it takes its owner, group, mode, access ACL and extended attributes;
// where it cannot take them all, the save writes nothing unless `keep` says
// AsFarAsPossible, and `notKept` (if given) names what was not kept: "its access ACL
// and its attribute user.origin (Operation not supported)". A save stopped on the
// way (the process killed) can leave its temporary file beside the file, named
// "<name>.kelto-save-" and six letters or digits (the name cut short, before a whole
// character, where the whole would be longer than the folder takes). No save
// removes such a file: nothing tells it from one that another save is writing at
// that moment, or that someone put there.
KELTO_PLATFORM_EXPORT bool saveWholeFile(const QString& path, const QByteArray& bytes, QString* reason,
    KeepRights keep = KeepRights::OrRefuse, QString* notKept = nullptr);

} // namespace kelto
