#pragma once

#include <QString>
#include <QStringView>

// Path texts as a file manager names them.
namespace PathText {

// The last component of a path: "/a/b.txt" gives "b.txt", "/a/b/" gives "b", "/" gives "/",
// "" gives "".
QString lastPathComponent(QStringView path);
// The text after the last "." of the last component; empty when it has none or is only ".x"
// (a hidden file's name has no extension).
QString pathExtension(QStringView path);

} // namespace PathText
