#include "FileFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString FileFolder::Path() const
{
    return m_folder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) : m_folder;
}

void FileFolder::Used(const QString& file)
{
    m_folder = QFileInfo(file).absolutePath();
}

QString FileFolder::FilePath(const QString& name) const
{
    return QDir(Path()).filePath(name);
}
