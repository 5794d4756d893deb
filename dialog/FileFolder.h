#pragma once
// Where a window's file dialogs start: the user's documents folder at first, then the
// folder of the last file chosen; the home folder when neither is there, never the
// working directory.

#include <QString>

class FileFolder {
public:
    QString Path() const;
    // `file` was chosen: the next dialog starts beside it.
    void Used(const QString& file);
    // `name` in that folder, for a save dialog's suggestion.
    QString FilePath(const QString& name) const;

private:
    QString m_folder;
};
