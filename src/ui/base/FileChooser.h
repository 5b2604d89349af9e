#pragma once
// Where the file and folder pickers open. Qt's own picker opens in the process's working folder
// when given none, which for this program is its build or install folder: the pickers start in
// the folder the user is changing, else in the user's home. Any thread (reads the file system).
#include <QString>

class FileChooser
{
public:
    FileChooser() = delete;

    // `current` when it names an existing folder, else the user's home folder.
    static QString startFolder(const QString &current = QString());
};
