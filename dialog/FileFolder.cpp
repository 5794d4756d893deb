#include "dialog/FileFolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString FileFolder::Path() const
{
    // A folder that is not there (no ~/Documents, the last one removed) would make the
    // dialog start in the working folder: the next one down the list is taken instead.
    for (const QString& folder : {m_folder, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

void FileFolder::Used(const QString& file)
{
    m_folder = QFileInfo(file).absolutePath();
}

QString FileFolder::FilePath(const QString& name) const
{
    return QDir(Path()).filePath(name);
}
