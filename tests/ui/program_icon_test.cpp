// The program's icon: the built-in pictures at every size, or the installed theme icon with
// its scalable picture.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QTemporaryDir>

#include "ui/start/program_icon.h"

namespace radix::ui {
namespace {

// The icon theme's search paths and name belong to the whole process, not to one icon. Each test
// here points them at a temporary folder that goes away with the fixture, so both are saved before
// the test and put back after it; otherwise later tests would look for icons in a folder that no
// longer exists.
class ProgramIconTest : public testing::Test {
protected:
    void SetUp() override {
        savedPaths_ = QIcon::themeSearchPaths();
        savedTheme_ = QIcon::themeName();
    }
    void TearDown() override {
        QIcon::setThemeSearchPaths(savedPaths_);
        QIcon::setThemeName(savedTheme_);
    }

    QTemporaryDir themes_;

private:
    QStringList savedPaths_;
    QString savedTheme_;
};

TEST_F(ProgramIconTest, WithoutAnInstalledIconEverySizeIsItsOwnPicture) {
    // The temporary folder is still empty, so an icon installed on this machine in the usual theme
    // paths cannot stand in for the built-in one.
    QIcon::setThemeSearchPaths({themes_.path()});
    const QIcon icon = ProgramIcon();
    for (int size : ProgramIconSizes()) {
        SCOPED_TRACE(size);
        // Checked apart from the drawing, because QIcon scales a larger picture down when the
        // exact size is absent.
        EXPECT_TRUE(icon.availableSizes().contains(QSize(size, size)));
        const QImage drawn = icon.pixmap(QSize(size, size)).toImage();
        const QImage file(size == 32 ? QStringLiteral(":/radix/icon.png")
                                     : QStringLiteral(":/radix/icons/%1.png").arg(size));
        ASSERT_FALSE(file.isNull());
        // Both sides are brought to one pixel format first, since images of different formats do
        // not compare equal even with the same colours.
        EXPECT_EQ(drawn.convertToFormat(QImage::Format_ARGB32_Premultiplied),
                  file.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }
}

// As the package lays it out: the pictures and the scalable one in the hicolor theme.
TEST_F(ProgramIconTest, TheInstalledIconIsTakenAtEverySizeAndScalable) {
    QDir hicolor(themes_.filePath(QStringLiteral("hicolor")));
    QString directories, sections;
    for (int size : ProgramIconSizes()) {
        const QString folder = QStringLiteral("%1x%1/apps").arg(size);
        ASSERT_TRUE(hicolor.mkpath(folder));
        const QString picture = size == 32
                                    ? QStringLiteral(RADIX_RESOURCES "/icon.png")
                                    : QStringLiteral(RADIX_RESOURCES "/icons/%1.png").arg(size);
        ASSERT_TRUE(QFile::copy(picture, hicolor.filePath(folder + "/radix.png")));
        // Each entry leaves a trailing comma on purpose: the index text below puts "scalable/apps"
        // straight after it, which completes the list.
        directories += folder + ",";
        sections += QStringLiteral("[%1]\nSize=%2\nType=Fixed\n").arg(folder).arg(size);
    }
    ASSERT_TRUE(hicolor.mkpath(QStringLiteral("scalable/apps")));
    ASSERT_TRUE(QFile::copy(QStringLiteral(RADIX_RESOURCES "/icon.svg"),
                            hicolor.filePath(QStringLiteral("scalable/apps/radix.svg"))));
    QFile index(hicolor.filePath(QStringLiteral("index.theme")));
    ASSERT_TRUE(index.open(QIODevice::WriteOnly));
    index.write(QStringLiteral("[Icon Theme]\nName=Hicolor\nDirectories=%1scalable/apps\n%2"
                               "[scalable/apps]\nSize=64\nMinSize=8\nMaxSize=1024\nType=Scalable\n")
                    .arg(directories, sections)
                    .toUtf8());
    // Closing flushes the buffered text, so that Qt finds a complete index when it loads the
    // theme.
    index.close();
    QIcon::setThemeSearchPaths({themes_.path()});
    QIcon::setThemeName(QStringLiteral("hicolor"));

    const QIcon icon = ProgramIcon();
    // Only an icon taken from a theme has a name, so this tells the installed icon from the
    // built-in pictures.
    EXPECT_EQ(icon.name(), QStringLiteral("radix"));
    for (int size : ProgramIconSizes()) {
        EXPECT_EQ(icon.pixmap(QSize(size, size)).size(), QSize(size, size)) << size;
    }
    // Larger than any picture: drawn from the scalable one, which needs Qt's SVG plugins.
    EXPECT_EQ(icon.pixmap(QSize(512, 512)).size(), QSize(512, 512))
        << "no SVG icon engine: is libqt6svg6 installed?";
}

}  // namespace
}  // namespace radix::ui
