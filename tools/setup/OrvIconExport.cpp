// Writes the program icons of the applications menu's entries as PNG files, drawn by the programs'
// own icon code: OrvIconExport FOLDER writes FOLDER/OrvKUtil.png and FOLDER/OrvKSTFA.png.
#include "assistant/AssistDialogView.h"
#include "utility/KUtilIcons.h"
#include "utility/KUtilResource.h"

#include <QGuiApplication>
#include <QPixmap>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: OrvIconExport FOLDER\n", stderr);
        return 2;
    }
    // No display is needed to draw them.
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    constexpr int ICON_SIZE = 48;
    const std::string strFolder = argv[1];
    const bool bSaved = KUtilIcon(IDI_KUTIL, ICON_SIZE).save(QString::fromStdString(strFolder + "/OrvKUtil.png")) &&
                        AssistProgramIcon(ICON_SIZE).save(QString::fromStdString(strFolder + "/OrvKSTFA.png"));
    if (!bSaved)
        std::fprintf(stderr, "OrvIconExport: cannot write the icons into %s\n", strFolder.c_str());
    return bSaved ? 0 : 1;
}
