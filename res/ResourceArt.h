#pragma once
// The two pictures of the program, drawn at run time so that no binary file is
// kept: the application icon (128) and the About box logo (130).

#include <QIcon>
#include <QPixmap>

class ResourceArt {
public:
    // Icon 128 at 16, 24, 32, 48 and 256 pixels.
    static QIcon AppIcon();
    static QPixmap AppIconPixmap(int size);
    // Bitmap 130: the maker's logo with its name, 268 x 60 pixels.
    static QPixmap Logo();
};
