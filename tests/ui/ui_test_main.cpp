#include <gtest/gtest.h>

#include <QApplication>

// Widget tests draw off screen: no display is needed, and pixels come out the same everywhere.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  ::testing::InitGoogleTest(&argc, argv);
  QApplication application(argc, argv);
  return RUN_ALL_TESTS();
}
