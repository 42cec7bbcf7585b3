#include <gtest/gtest.h>

#include <QApplication>
#include <QTemporaryDir>

// Widget tests draw off screen: no display is needed, and pixels come out the same everywhere. Whatever Qt
// keeps for the user (the file dialog's history, caches) goes to a folder of the test run's own, never to the
// user's real home or config folders.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QTemporaryDir home;
  if (!home.isValid()) return 1;
  qputenv("HOME", home.path().toLocal8Bit());
  for (const char* folder : {"XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_STATE_HOME"})
    qputenv(folder, (home.path() + '/' + folder).toLocal8Bit());
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
