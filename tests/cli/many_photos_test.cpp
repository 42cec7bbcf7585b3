// The batch fed from a list, as `find -print0 | fenmora -0 --files-from -` feeds it: the list's parsing, the
// JSON lines read back by a real JSON parser, pictures kept from an earlier run, libjpeg's warnings about a
// photo still saved, and a stop by SIGTERM in the middle, with the photos it left unstarted listed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/bad_jpegs.h"
#include "tests/support/heif_fixtures.h"
#include "tests/support/jpeg_fixtures.h"
#include "tests/support/program_runs.h"

namespace fenmora::test_support {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

struct Finished {
  int status = -1;  // the exit status, or -1 when a signal ended the program
  int signal = 0;
  std::string out;
  std::string err;
};

// Runs the real program with no display, in `folder`, with $TMPDIR there too; standard input, output and
// error are the given descriptors.
pid_t Start(std::vector<std::string> arguments, const std::string& folder, int in, int out, int err) {
  std::string error;
  const pid_t pid = StartProgram(FENMORA_PROGRAM, std::move(arguments),
                                 {.in = in,
                                  .out = out,
                                  .err = err,
                                  .folder = folder,
                                  .environment = {"TMPDIR=" + folder},
                                  .ignoredSignals = {}},
                                 error);
  EXPECT_GT(pid, 0) << error;
  return pid;
}

Finished Wait(pid_t pid) {
  const ProgramEnd end = WaitForProgram(pid);
  Finished finished;
  finished.status = end.status;
  finished.signal = end.signal;
  return finished;
}

class ManyPhotos : public ::testing::Test {
 protected:
  void SetUp() override { fs::create_directory(out()); }
  fs::path out() const { return dir.path() / "out"; }
  std::string Folder() const { return dir.path().string(); }

  // A small photo of this name in the test's folder.
  void Photo(const std::string& name, int width = 48, int height = 36) {
    JpegFixture f;
    f.width = width;
    f.height = height;
    WriteBytes(dir.File(name), MakeJpeg(f));
  }
  void WriteText(const std::string& name, const std::string& text) {
    WriteBytes(dir.File(name), std::vector<uint8_t>(text.begin(), text.end()));
  }
  std::vector<std::string> Outputs() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(out())) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  // Runs the program in the test's folder; `input` is its standard input.
  Finished Run(const std::vector<std::string>& arguments, const std::string& input = "") {
    WriteText("stdin", input);
    const int in = open(dir.File("stdin").c_str(), O_RDONLY | O_CLOEXEC);
    const int outFile = open(dir.File("stdout").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int errFile = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    Finished finished = Wait(Start(arguments, Folder(), in, outFile, errFile));
    close(in);
    close(outFile);
    close(errFile);
    finished.out = Text(dir.File("stdout"));
    finished.err = Text(dir.File("stderr"));
    return finished;
  }

  // Reads JSON lines with python3's own parser: for each line, its status, then the photo's and the picture's
  // names as exact bytes in hex ("-" for null), taken from the base64 field when there is one, else from the
  // text; the line's keys are checked, and the shown text of a name that is not UTF-8 must be its bytes with
  // U+FFFD for each byte that is not part of a character. A line the parser refuses fails the script.
  std::vector<std::string> Parsed(const std::string& jsonLines) {
    WriteText("lines.json", jsonLines);
    WriteText("read.py", R"(import base64, codecs, json, sys
codecs.register_error("each", lambda e: ("\ufffd" * (e.end - e.start), e.end))
keys = ["photo", "picture", "status", "message", "cause", "warning", "width", "height", "milliseconds", "screen",
        "source", "quality", "bytes"]
with open(sys.argv[1], "rb") as lines:
    for line in lines:
        assert line.endswith(b"\n"), line
        record = json.loads(line)
        assert [k for k in record if not k.endswith("_base64")] == keys, record
        names = []
        for key in ("photo", "picture"):
            if record[key] is None:
                names.append("-")
            elif key + "_base64" in record:
                raw = base64.b64decode(record[key + "_base64"], validate=True)
                assert record[key] == raw.decode("utf-8", "each"), record
                names.append(raw.hex())
            else:
                names.append(record[key].encode("utf-8").hex())
        print(record["status"], names[0], names[1], sep="\t")
)");
    const std::string command = "python3 " + dir.File("read.py") + " " + dir.File("lines.json") + " > " +
                                dir.File("parsed") + " 2> " + dir.File("parse-errors");
    EXPECT_EQ(std::system(command.c_str()), 0) << Text(dir.File("parse-errors"));
    std::vector<std::string> records = Lines(Text(dir.File("parsed")));
    std::sort(records.begin(), records.end());
    return records;
  }

  TempDir dir;
};

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string hex;
  for (const char c : bytes) {
    hex += digits[static_cast<uint8_t>(c) >> 4];
    hex += digits[static_cast<uint8_t>(c) & 15];
  }
  return hex;
}

std::string Record(const std::string& status, const std::string& photo, const std::string& picture = "-") {
  return status + "\t" + Hex(photo) + "\t" + (picture == "-" ? "-" : Hex(picture));
}

std::string Saved(const std::string& photo) {
  const std::string stem = photo.substr(0, photo.rfind('.'));
  return Record("saved", photo, "out/" + stem + ".jpg");
}

std::vector<std::string> Sorted(std::vector<std::string> records) {
  std::sort(records.begin(), records.end());
  return records;
}

TEST_F(ManyPhotos, ReadsTheListAsNamesOneALineOrSeparatedByNulBytes) {
  for (const char* name : {"a.jpg", "b c.jpg", " blank first.jpg", "-dash.jpg", "new\nline.jpg"}) Photo(name);
  const struct {
    const char* what;
    std::string list;
    bool nul;
    std::vector<std::string> records;
    bool alsoFromStandardInput = false;  // the same reader either way: a few rows show it
  } rows[] = {
      {"lines", "a.jpg\nb c.jpg\n", false, {Saved("a.jpg"), Saved("b c.jpg")}, true},
      {"no new line after the last", "a.jpg\nb c.jpg", false, {Saved("a.jpg"), Saved("b c.jpg")}},
      {"empty lines skipped", "\n\na.jpg\n\n\nb c.jpg\n\n", false, {Saved("a.jpg"), Saved("b c.jpg")}},
      {"blanks and quotes are part of the name",
       " blank first.jpg\n'a.jpg'\n",
       false,
       {Saved(" blank first.jpg"), Record("failed", "'a.jpg'")}},
      {"a leading dash is a name, not an option",
       "-dash.jpg\n--json\n",
       false,
       {Saved("-dash.jpg"), Record("failed", "--json")}},
      // A list written on Windows is the same list.
      {"CRLF line ends", "a.jpg\r\nb c.jpg\r\n", false, {Saved("a.jpg"), Saved("b c.jpg")}, true},
      {"CRLF, the last line without one", "a.jpg\r\nb c.jpg\r", false, {Saved("a.jpg"), Saved("b c.jpg")}},
      {"CRLF empty lines skipped", "\r\n\r\na.jpg\r\n\r\n", false, {Saved("a.jpg")}},
      {"a carriage return inside a name is part of it", "a\r.jpg\n", false, {Record("failed", "a\r.jpg")}},
      {"a carriage return before a NUL is part of the name",
       "a.jpg\r\0"s,
       true,
       {Record("failed", "a.jpg\r")}},
      {"no globbing", "*.jpg\n", false, {Record("failed", "*.jpg")}},
      {"NUL-separated", "a.jpg\0b c.jpg\0"s, true, {Saved("a.jpg"), Saved("b c.jpg")}, true},
      {"a new line inside a NUL-separated name",
       "new\nline.jpg\0a.jpg"s,
       true,
       {Saved("new\nline.jpg"), Saved("a.jpg")}},
      {"empty names skipped", "\0\0a.jpg\0\0\0"s, true, {Saved("a.jpg")}},
      {"an empty list", "", false, {}},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    for (const bool fromStandardInput : {false, true}) {
      if (fromStandardInput && !row.alsoFromStandardInput) continue;
      fs::remove_all(out());
      fs::create_directory(out());
      WriteText("list", row.list);
      std::vector<std::string> arguments = {
          "-p", "Siemens", "-o", "out", "--json", "--files-from", fromStandardInput ? "-" : "list"};
      if (row.nul) arguments.push_back("-0");
      const Finished finished = Run(arguments, fromStandardInput ? row.list : "");
      const bool allSaved = std::all_of(row.records.begin(), row.records.end(),
                                        [](const std::string& r) { return r.starts_with("saved"); });
      EXPECT_EQ(finished.status, allSaved ? 0 : 1) << finished.err;
      EXPECT_EQ(Parsed(finished.out), Sorted(row.records));
      EXPECT_EQ(Outputs().size(),
                static_cast<std::size_t>(std::count_if(row.records.begin(), row.records.end(),
                                                       [](auto& r) { return r.starts_with("saved"); })));
    }
  }
}

TEST_F(ManyPhotos, AListThatCannotBeReadIsOneMessageAndNothingIsWritten) {
  Photo("a.jpg");
  fs::create_directory(dir.path() / "folder");
  WriteText("find-output", "a.jpg\0a.jpg\0"s);
  const struct {
    std::vector<std::string> arguments;
    std::string err;
  } rows[] = {
      {{"--files-from", "missing"},
       "fenmora: Cannot open the list of photos missing (No such file or directory)\n"},
      {{"--files-from", "folder"},
       "fenmora: Cannot read the list of photos folder (Is a directory): stopped, 0 of 0 photos not "
       "started\n"},
      // find -print0's list without -0: no name is taken from it.
      {{"--files-from", "find-output"},
       "fenmora: The list of photos find-output holds a NUL byte, which no file name can: a list separated "
       "by "
       "NUL bytes needs --null: stopped, 0 of 0 photos not started\n"},
  };
  for (const auto& row : rows) {
    std::vector<std::string> arguments = {"-p", "Siemens", "-o", "out"};
    arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
    const Finished finished = Run(arguments);
    EXPECT_EQ(finished.status, 1);
    EXPECT_EQ(finished.err, row.err);
    EXPECT_TRUE(Outputs().empty());
  }
}

TEST_F(ManyPhotos, ListOptionsOutOfPlaceAreUsageErrors) {
  Photo("a.jpg");
  const struct {
    std::vector<std::string> arguments;
    std::string error;
  } rows[] = {
      {{"-p", "Siemens", "-o", "out", "-0", "a.jpg"}, "--null needs --files-from FILE"},
      {{"-p", "Siemens", "-o", "out", "--files-from", ""},
       "the name of the list given to --files-from is empty"},
      {{"-p", "Siemens", "-o", "out", "--files-from", "x", "--files-from", "y"},
       "--files-from is given more than once"},
      {{"--files-from", "-"}, "missing --phone NAME or --size WxH"},
      {{"-p", "Siemens", "-o", "out", "--json"}, "no PHOTO to adapt"},
  };
  for (const auto& row : rows) {
    const Finished finished = Run(row.arguments);
    EXPECT_EQ(finished.status, 2);
    EXPECT_TRUE(finished.err.starts_with("fenmora: " + row.error + "\nUsage: ")) << finished.err;
    EXPECT_EQ(finished.out, "");
  }
  EXPECT_TRUE(Outputs().empty());
}

// Names with every kind of awkward byte, read back by a JSON parser: the names that are UTF-8 come back as
// they are, the others exactly through their base64 field; a failed photo's message and cause are text.
TEST_F(ManyPhotos, EveryJsonLineParsesAndAwkwardNamesComeBackExactly) {
  const std::vector<std::string> names = {
      "plain.jpg",
      "quotes 'single' \"double\".jpg",
      "back\\slash.jpg",
      "tab\there.jpg",
      "new\nline.jpg",
      "\x01\x1f control.jpg",
      "caf\xc3\xa9.jpg",
      "camera \xf0\x9f\x93\xb7.jpg",
      "line separator \xe2\x80\xa8.jpg",
      "latin-1 caf\xe9.jpg",
      "lone \xff byte.jpg",
      "surrogate \xed\xa0\x80.jpg",
      "overlong \xc0\xaf.jpg",
      "overlong in three bytes \xe0\x80\xaf.jpg",
      "cut short \xe2\x82.jpg",
      "-dash.jpg",
  };
  std::string list;
  std::vector<std::string> expected;
  for (const std::string& name : names) {
    Photo(name);
    list += name + '\0';
    expected.push_back(Saved(name));
  }
  WriteText("broken \xfe.jpg", "not a photo");
  for (const std::string& failing : {"broken \xfe.jpg"s, "missing \xfe\"\\.jpg"s}) {
    list += failing + '\0';
    expected.push_back(Record("failed", failing));
  }
  const Finished finished = Run({"-p", "Siemens", "-o", "out", "--json", "-0", "--files-from", "-"}, list);
  EXPECT_EQ(finished.status, 1) << finished.err;
  EXPECT_EQ(Parsed(finished.out), Sorted(expected));
  EXPECT_EQ(Outputs().size(), names.size());
  // The fields of one saved and one failed photo, as written.
  const auto lines = Lines(finished.out);
  const auto line = [&](const std::string& start) {
    const auto found =
        std::find_if(lines.begin(), lines.end(), [&](auto& l) { return l.starts_with(start); });
    return found == lines.end() ? "" : *found;
  };
  const std::string plain = line("{\"photo\":\"plain.jpg\",");
  EXPECT_TRUE(
      plain.starts_with("{\"photo\":\"plain.jpg\",\"picture\":\"out/plain.jpg\",\"status\":\"saved\","
                        "\"message\":null,\"cause\":null,\"warning\":null,\"width\":100,\"height\":75,"
                        "\"milliseconds\":"))
      << plain;
  EXPECT_EQ(line("{\"photo\":\"lone \xef\xbf\xbd byte.jpg\",\"photo_base64\":\"bG9uZSD/IGJ5dGUuanBn\","
                 "\"picture\":\"out/lone \xef\xbf\xbd "
                 "byte.jpg\",\"picture_base64\":\"b3V0L2xvbmUg/yBieXRlLmpwZw==\","
                 "\"status\":\"saved\"")
                .empty(),
            false)
      << finished.out;
  const std::string missing = line("{\"photo\":\"missing ");
  EXPECT_NE(
      missing.find("\"picture\":null,\"status\":\"failed\",\"message\":\"Impossible d'ouvrir le fichier "
                   "missing \xef\xbf\xbd\\\"\\\\.jpg.\",\"cause\":\"No such file or directory\""),
      std::string::npos)
      << missing;
}

// A second run keeps every picture already there and reads no photo: the photos are empty files by then, so
// reading any would fail it.
TEST_F(ManyPhotos, KeepExistingReadsNoPhotoWhosePictureIsThere) {
  std::string list;
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) {
    Photo(name);
    list += std::string(name) + "\n";
  }
  WriteText("list", list);
  const std::vector<std::string> arguments = {"-p",   "Siemens",         "-o",    "out", "--files-from",
                                              "list", "--keep-existing", "--json"};
  ASSERT_EQ(Run(arguments).status, 0);
  const auto pictures = Snapshot(out());
  for (const char* name : {"a.jpg", "b.jpg", "c.jpg"}) WriteText(name, "");
  fs::remove(out() / "c.jpg");
  Photo("c.jpg", 96, 72);

  const Finished second = Run(arguments);
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(Parsed(second.out), Sorted({Record("kept", "a.jpg", "out/a.jpg"),
                                        Record("kept", "b.jpg", "out/b.jpg"), Saved("c.jpg")}));
  EXPECT_EQ(second.err, "fenmora: 2 of 3 photos kept: their pictures were there already\n");
  const auto after = Snapshot(out());
  for (const char* name : {"a.jpg", "b.jpg"})
    EXPECT_EQ(after.at((out() / name).string()), pictures.at((out() / name).string())) << name;
  EXPECT_NE(after.at((out() / "c.jpg").string()), pictures.at((out() / "c.jpg").string()));

  // Without --keep-existing the pictures are made again, replacing those there.
  const Finished third = Run({"-p", "Siemens", "-o", "out", "c.jpg"});
  EXPECT_EQ(third.status, 0) << third.err;
}

// The line at the end counts the kept photos from the first one on.
TEST_F(ManyPhotos, OneLineSaysHowManyPhotosWereKeptEvenOne) {
  Photo("a.jpg");
  Photo("b.jpg");
  const struct {
    std::vector<std::string> there;
    std::string err;
  } rows[] = {
      {{}, ""},
      {{"a.jpg"}, "fenmora: 1 of 2 photos kept: their pictures were there already\n"},
      {{"a.jpg", "b.jpg"}, "fenmora: 2 of 2 photos kept: their pictures were there already\n"},
  };
  for (const auto& row : rows) {
    fs::remove_all(out());
    fs::create_directory(out());
    // A small JPEG is a picture the run could have made; no other file counts as kept.
    for (const std::string& picture : row.there) Photo("out/" + picture, 20, 10);
    const Finished finished = Run({"-p", "Siemens", "-o", "out", "--keep-existing", "a.jpg", "b.jpg"});
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.err, row.err);
  }
}

// libjpeg's warnings about a photo it still decodes: the picture is saved as the window would save it, one
// line says what libjpeg said, and the status stays 0.
TEST_F(ManyPhotos, AWarningAboutAPhotoStillSavedIsOneLineAndStatus0) {
  JpegFixture f;
  f.width = 96;
  f.height = 80;
  const Bytes good = MakeJpeg(f);
  // Three bytes that are no marker between the header's segments and the scan.
  Bytes extraneous = good;
  extraneous.insert(extraneous.begin() + static_cast<long>(FirstSegment(good, 0xDA).begin),
                    {0x12, 0x34, 0x56});
  const struct {
    const char* name;
    Bytes bytes;
    std::string warning;
  } rows[] = {
      {"truncated.jpg", CutInFirstScan(good, 0.5), "Premature end of JPEG file"},
      {"extraneous.jpg", extraneous, "Corrupt JPEG data: 3 extraneous bytes before marker 0xda"},
      {"damaged.jpg", WithDamagedScanData(good, 7), "Corrupt JPEG data: premature end of data segment"},
  };
  for (const auto& row : rows) {
    WriteBytes(dir.File(row.name), row.bytes);
    const Finished finished = Run({"-p", "Siemens", "-o", "out", "--json", row.name});
    EXPECT_EQ(finished.status, 0);
    EXPECT_EQ(finished.err, std::string(row.name) + ": warning: " + row.warning + "\n");
    EXPECT_NE(finished.out.find("\"status\":\"saved\",\"message\":null,\"cause\":null,\"warning\":\"" +
                                row.warning + "\""),
              std::string::npos)
        << finished.out;
  }
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"damaged.jpg", "extraneous.jpg", "truncated.jpg"}));
}

// A signal in the middle of a list read from a pipe: the photos named before it are all saved (the test
// waits for their JSON lines), those named after it are never started; the program reads the list to its
// end, writes their JSON lines, says how many, lists them and ends with status 1 (SIGTERM) or by the signal
// (SIGHUP, as Ctrl-C). Up to 20 are printed after the summary, more go to a file in $TMPDIR, NUL-separated
// when the list was, named by a line before the summary; when no file can be made they are printed all the
// same. Relative names come with the working folder they are relative to. A signal the program was started
// ignoring (nohup, a script's background job) changes nothing: every photo is saved.
TEST_F(ManyPhotos, ASignalStopsTheRunAndListsThePhotosNotStarted) {
  // A program that ended early makes the writes to its list fail here, rather than end the test by SIGPIPE.
  struct sigaction ignore {};
  struct sigaction pipeBefore {};
  ignore.sa_handler = SIG_IGN;
  sigaction(SIGPIPE, &ignore, &pipeBefore);
  const std::unique_ptr<struct sigaction, void (*)(struct sigaction*)> restore(
      &pipeBefore, [](struct sigaction* old) { sigaction(SIGPIPE, old, nullptr); });
  Photo("photo.jpg", 64, 48);
  std::vector<std::string> before, rest;
  for (int i = 0; i < 4; ++i) before.push_back("before" + std::to_string(i) + ".jpg");
  for (std::size_t i = 0; i < 25; ++i) rest.push_back("after " + std::to_string(i) + ".jpg");
  for (const auto& name : before) fs::copy_file(dir.File("photo.jpg"), dir.File(name));
  for (const auto& name : rest) fs::copy_file(dir.File("photo.jpg"), dir.File(name));
  const std::string folder = fs::canonical(Folder()).string();
  const struct {
    const char* what;
    int signal;
    std::size_t after;
    bool nul = false;
    bool absolute = false;    // the names after the signal given with their whole path
    bool ignored = false;     // the signal ignored from the program's start
    bool noListFile = false;  // $TMPDIR names no folder
  } rows[] = {
      {"a few", SIGTERM, 3},
      {"a few, their whole paths given", SIGTERM, 3, false, true},
      {"20: the most printed", SIGTERM, 20},
      {"21: the fewest in a file", SIGTERM, 21},
      {"in a file, NUL-separated", SIGTERM, 21, true},
      {"in a file, their whole paths given", SIGTERM, 21, true, true},
      {"no file can be made", SIGTERM, 25, false, false, false, true},
      {"a hang-up", SIGHUP, 3},
      {"SIGINT ignored", SIGINT, 3, false, false, true},
      {"SIGHUP ignored", SIGHUP, 3, false, false, true},
      {"SIGTERM ignored", SIGTERM, 3, false, false, true},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    fs::remove_all(out());
    fs::create_directory(out());
    for (const auto& entry : fs::directory_iterator(dir.path())) {
      if (entry.path().filename().string().starts_with("fenmora-not-started-")) fs::remove(entry.path());
    }
    std::vector<std::string> after(rest.begin(), rest.begin() + static_cast<long>(row.after));
    if (row.absolute) {
      for (auto& name : after) name = folder + "/" + name;
    }
    const char separator = row.nul ? '\0' : '\n';

    int list[2], results[2];
    ASSERT_EQ(pipe2(list, O_CLOEXEC), 0);
    ASSERT_EQ(pipe2(results, O_CLOEXEC), 0);
    const int err = open(dir.File("stderr").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    std::vector<std::string> arguments = {"-p", "Siemens", "-o", "out", "--json", "--files-from", "-"};
    if (row.nul) arguments.push_back("-0");
    std::string error;
    const pid_t pid =
        StartProgram(FENMORA_PROGRAM, arguments,
                     {.in = list[0],
                      .out = results[1],
                      .err = err,
                      .folder = Folder(),
                      .environment = {"TMPDIR=" + (row.noListFile ? dir.File("missing") : Folder())},
                      .ignoredSignals = row.ignored ? std::vector<int>{row.signal} : std::vector<int>{}},
                     error);
    ASSERT_GT(pid, 0) << error;
    close(list[0]);
    close(results[1]);
    close(err);
    std::string names;
    for (const auto& name : before) names += name + separator;
    ASSERT_EQ(write(list[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
    std::string json;
    while (std::count(json.begin(), json.end(), '\n') < static_cast<long>(before.size())) {
      pollfd ready{results[0], POLLIN, 0};
      ASSERT_EQ(poll(&ready, 1, 60000), 1) << "no result within a minute: " << json;
      char buffer[4096];
      const ssize_t got = read(results[0], buffer, sizeof buffer);
      ASSERT_GT(got, 0);
      json.append(buffer, static_cast<std::size_t>(got));
    }
    ASSERT_EQ(kill(pid, row.signal), 0);
    WaitUntilDelivered(pid, row.signal);
    names.clear();
    for (const auto& name : after) names += name + separator;
    ASSERT_EQ(write(list[1], names.data(), names.size()), static_cast<ssize_t>(names.size()));
    close(list[1]);
    char buffer[4096];
    for (ssize_t got; (got = read(results[0], buffer, sizeof buffer)) > 0;)
      json.append(buffer, static_cast<std::size_t>(got));
    close(results[0]);
    const Finished finished = Wait(pid);
    const std::string stderrText = Text(dir.File("stderr"));

    std::vector<std::string> expected;
    for (const auto& name : before) expected.push_back(Saved(name));
    if (row.ignored) {
      EXPECT_EQ(finished.status, 0) << "signal " << finished.signal;
      EXPECT_EQ(stderrText, "");
      for (const auto& name : after) expected.push_back(Saved(name));
      EXPECT_EQ(Parsed(json), Sorted(expected));
      EXPECT_EQ(Outputs().size(), before.size() + after.size());
      continue;
    }
    if (row.signal == SIGHUP) {
      EXPECT_EQ(finished.signal, SIGHUP) << "status " << finished.status;
    } else {
      EXPECT_EQ(finished.status, 1) << "signal " << finished.signal;
    }
    for (const auto& name : after) expected.push_back(Record("not started", name));
    EXPECT_EQ(Parsed(json), Sorted(expected));
    EXPECT_EQ(Outputs().size(), before.size());

    const std::string summary = "fenmora: stopped, " + std::to_string(after.size()) + " of " +
                                std::to_string(before.size() + after.size()) + " photos not started\n";
    const std::string relativeTo = row.absolute ? "" : "their names relative to " + folder;
    std::string listed;
    for (const auto& name : after) listed += name + separator;
    if (after.size() <= 20 || row.noListFile) {
      EXPECT_EQ(stderrText,
                summary +
                    (relativeTo.empty() ? "" : "fenmora: the photos not started, " + relativeTo + ":\n") +
                    listed);
      for (const auto& entry : fs::directory_iterator(dir.path()))
        EXPECT_FALSE(entry.path().filename().string().starts_with("fenmora-not-started-")) << entry.path();
    } else {
      const std::string start = "fenmora: the " + std::to_string(after.size()) +
                                " photos not started are listed in " + folder + "/fenmora-not-started-";
      if (!stderrText.starts_with(start)) {
        ADD_FAILURE() << stderrText;
        continue;
      }
      const std::size_t fileStart = stderrText.find(folder + "/fenmora-not-started-");
      const std::string file = stderrText.substr(fileStart, start.size() + 6 - fileStart);
      EXPECT_EQ(stderrText, start.substr(0, fileStart) + file +
                                (relativeTo.empty() ? "" : ", " + relativeTo) + "\n" + summary);
      EXPECT_EQ(Text(file), listed);
      fs::remove(file);
    }
  }
}

// Two runs write the same pictures at once with --keep-existing: each picture is saved by one of them only;
// the other keeps it (it was there when it looked) or fails naming it ("written meanwhile by another run",
// never saved over it), and a run with such a failure ends with status 1. Every picture is whole.
TEST_F(ManyPhotos, TwoRunsWithKeepExistingNeverWriteOverEachOther) {
  const auto photo = ReadBytes(RealPhotoPath());
  std::vector<std::string> arguments = {
      "--smooth", "-p", "Sony Ericsson z1010", "-o", "out", "--keep-existing", "--json", "--"};
  for (int i = 0; i < 12; ++i) {
    arguments.push_back(std::string("p").append(std::to_string(i)).append(".jpg"));
    WriteBytes(dir.File(arguments.back()), photo);
  }
  fs::create_directory(dir.path() / "alone");
  std::vector<std::string> alone = arguments;
  alone[4] = "alone";
  ASSERT_EQ(Run(alone).status, 0);
  bool raced = false;
  for (int attempt = 0; attempt < 5 && !raced; ++attempt) {
    fs::remove_all(out());
    fs::create_directory(out());
    Finished runs[2];
    pid_t pids[2];
    int outs[2];
    for (int r = 0; r < 2; ++r) {
      const std::string name = std::string("run").append(std::to_string(r));
      outs[r] = open(dir.File(name + ".out").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      pids[r] = Start(arguments, Folder(), -1, outs[r], outs[r]);
    }
    std::map<std::string, int> saved;
    for (int r = 0; r < 2; ++r) {
      runs[r] = Wait(pids[r]);
      close(outs[r]);
      bool failed = false;
      for (const std::string& line :
           Lines(Text(dir.File(std::string("run").append(std::to_string(r)).append(".out"))))) {
        if (!line.starts_with("{")) continue;
        const auto at = line.find("\"picture\":\"out/");
        if (line.find("\"status\":\"saved\"") != std::string::npos) {
          ++saved[line.substr(at, line.find('"', at + 11) - at)];
        } else if (line.find("\"status\":\"failed\"") != std::string::npos) {
          failed = raced = true;
          EXPECT_NE(line.find("written meanwhile by another run"), std::string::npos) << line;
          EXPECT_NE(line.find("\"picture\":null"), std::string::npos) << line;
        } else {
          EXPECT_NE(line.find("\"status\":\"kept\""), std::string::npos) << line;
        }
      }
      EXPECT_EQ(runs[r].status, failed ? 1 : 0);
    }
    EXPECT_EQ(saved.size(), 12u);
    for (const auto& [picture, times] : saved) EXPECT_EQ(times, 1) << picture;
    for (int i = 0; i < 12; ++i) {
      const std::string name = std::string("p").append(std::to_string(i)).append(".jpg");
      EXPECT_EQ(ReadBytes((out() / name).string()), ReadBytes((dir.path() / "alone" / name).string()))
          << name;
    }
  }
  EXPECT_TRUE(raced) << "the two runs never met on one picture in five attempts";
}

// --parents keeps a DCIM-like tree's folders, so that photos of one name in different folders (and a HEIC
// beside a JPG with --name %s.%e) each get their own picture; a path with .. fails with one line.
TEST_F(ManyPhotos, TheTreeModeKeepsPhotosOfOneNameApart) {
  fs::create_directories(dir.path() / "DCIM/100APPLE");
  fs::create_directories(dir.path() / "DCIM/101APPLE");
  Photo("DCIM/100APPLE/IMG_0001.JPG", 48, 36);
  Photo("DCIM/101APPLE/IMG_0001.JPG", 36, 48);
  Photo("DCIM/100APPLE/IMG_0002.JPG", 40, 40);
  Photo("DCIM/100APPLE/IMG_0002.HEIC", 30, 20);  // a JPEG by its bytes: the name does not matter
  const std::string list =
      "DCIM/100APPLE/IMG_0001.JPG\n./DCIM/101APPLE/IMG_0001.JPG\nDCIM/100APPLE/IMG_0002.JPG\n" +
      dir.File("DCIM/100APPLE/IMG_0002.HEIC") + "\nDCIM/../DCIM/100APPLE/IMG_0002.JPG\n";
  const Finished tree =
      Run({"-p", "Siemens", "-o", "out", "--parents", "--name", "%s.%e", "--files-from", "-"}, list);
  EXPECT_EQ(tree.status, 1);
  EXPECT_EQ(tree.err,
            "DCIM/../DCIM/100APPLE/IMG_0002.JPG: The path DCIM/../DCIM/100APPLE/IMG_0002.JPG goes up a "
            "folder (..): with --parents a photo's path must stay below where it is named from.\n");
  for (const char* picture :
       {"DCIM/100APPLE/IMG_0001.JPG.jpg", "DCIM/101APPLE/IMG_0001.JPG.jpg", "DCIM/100APPLE/IMG_0002.JPG.jpg"})
    EXPECT_TRUE(fs::is_regular_file(out() / picture)) << picture;
  EXPECT_TRUE(
      fs::is_regular_file(out() / fs::path(dir.File("DCIM/100APPLE/IMG_0002.HEIC.jpg")).relative_path()));
  // Without the tree, the second IMG_0001 is refused as before.
  fs::remove_all(out());
  fs::create_directory(out());
  const Finished flat =
      Run({"-p", "Siemens", "-o", "out", "--", "DCIM/100APPLE/IMG_0001.JPG", "DCIM/101APPLE/IMG_0001.JPG"});
  EXPECT_EQ(flat.status, 1);
  EXPECT_EQ(flat.err,
            "DCIM/101APPLE/IMG_0001.JPG: The photo DCIM/100APPLE/IMG_0001.JPG, earlier in this run, already "
            "writes out/IMG_0001.jpg: --parents keeps each photo's folders below the output folder.\n");
}

// An iPhone's folder: IMG_0002.JPG, the edited photo, beside IMG_0002.HEIC; with --parents both give
// DCIM/IMG_0002.jpg. However the tree is split over runs with --keep-existing (in turn, either way round, or
// at once), the picture is the HEIC's, the first of the two by name, and the JPG fails every time with words
// that say so: never "kept" for a picture that is not its own.
TEST_F(ManyPhotos, APictureNameTwoPhotosGiveIsTheFirstsHoweverTheTreeIsSplit) {
  fs::create_directories(dir.path() / "DCIM");
  HeifFixture heif;
  heif.width = 64;
  heif.height = 48;
  WriteBytes(dir.File("DCIM/IMG_0002.HEIC"), MakeHeif(heif));
  Photo("DCIM/IMG_0002.JPG", 40, 40);
  Photo("DCIM/IMG_0003.JPG", 30, 40);
  WriteText("DCIM/IMG_0003.AAE", "<plist>edits</plist>");  // no photo: it owns no name
  const std::vector<std::string> run = {"-p",        "Siemens",         "-o",    "out",
                                        "--parents", "--keep-existing", "--json"};
  const auto with = [&](std::vector<std::string> photos) {
    std::vector<std::string> arguments = run;
    arguments.insert(arguments.end(), photos.begin(), photos.end());
    return arguments;
  };
  const std::string refusal =
      "DCIM/IMG_0002.JPG: The picture out/DCIM/IMG_0002.jpg is the picture of DCIM/IMG_0002.HEIC, the first "
      "photo beside this one that gives that name: a --name with the extension (%e) keeps both.\n";
  fs::create_directory(dir.path() / "reference");
  ASSERT_EQ(Run({"-p", "Siemens", "-o", "reference", "DCIM/IMG_0002.HEIC", "DCIM/IMG_0003.JPG"}).status, 0);
  const auto check = [&](const char* description) {
    SCOPED_TRACE(description);
    EXPECT_EQ(ReadBytes((out() / "DCIM/IMG_0002.jpg").string()),
              ReadBytes(dir.File("reference/IMG_0002.jpg")));
    EXPECT_EQ(ReadBytes((out() / "DCIM/IMG_0003.jpg").string()),
              ReadBytes(dir.File("reference/IMG_0003.jpg")));
  };
  const std::vector<std::vector<std::string>> splits[] = {
      {{"DCIM/IMG_0002.HEIC", "DCIM/IMG_0003.JPG"}, {"DCIM/IMG_0002.JPG"}},
      {{"DCIM/IMG_0002.JPG", "DCIM/IMG_0003.JPG"}, {"DCIM/IMG_0002.HEIC"}},
  };
  for (const auto& split : splits) {
    fs::remove_all(out());
    fs::create_directory(out());
    for (const std::vector<std::string>& part : split) {
      const bool hasJpg = std::find(part.begin(), part.end(), "DCIM/IMG_0002.JPG") != part.end();
      const Finished finished = Run(with(part));
      EXPECT_EQ(finished.status, hasJpg ? 1 : 0) << finished.err;
      if (hasJpg) {
        EXPECT_EQ(finished.err, refusal);
        EXPECT_NE(finished.out.find("\"photo\":\"DCIM/IMG_0002.JPG\",\"picture\":null,\"status\":\"failed\""),
                  std::string::npos)
            << finished.out;
      }
      EXPECT_EQ(finished.out.find("\"status\":\"kept\""), std::string::npos) << finished.out;
    }
    check("in turn");
  }
  // At once, and then all again: the HEIC's picture is kept, the JPG refused.
  fs::remove_all(out());
  fs::create_directory(out());
  const std::string list = "DCIM/IMG_0002.JPG\nDCIM/IMG_0003.JPG\nDCIM/IMG_0002.HEIC\n";
  WriteText("list", list);
  std::vector<std::string> fromList = with({"--files-from", "list"});
  std::vector<pid_t> pids;
  std::vector<int> files;
  for (int r = 0; r < 2; ++r) {
    files.push_back(open(dir.File("at-once-" + std::to_string(r)).c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    pids.push_back(Start(fromList, Folder(), -1, files.back(), files.back()));
  }
  for (int r = 0; r < 2; ++r) {
    EXPECT_EQ(Wait(pids[r]).status, 1);
    close(files[r]);
    const std::string said = Text(dir.File("at-once-" + std::to_string(r)));
    EXPECT_NE(said.find(refusal), std::string::npos) << said;
    EXPECT_EQ(said.find("IMG_0002.JPG\",\"picture\":\"out"), std::string::npos) << said;
  }
  check("at once");
  const Finished again = Run(fromList);
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(Parsed(again.out), Sorted({Record("failed", "DCIM/IMG_0002.JPG"),
                                       Record("kept", "DCIM/IMG_0002.HEIC", "out/DCIM/IMG_0002.jpg"),
                                       Record("kept", "DCIM/IMG_0003.JPG", "out/DCIM/IMG_0003.jpg")}));
  // --name with the extension keeps both.
  const Finished both = Run(with({"--name", "%s.%e", "DCIM/IMG_0002.JPG", "DCIM/IMG_0002.HEIC"}));
  EXPECT_EQ(both.status, 0) << both.err;
}

// `-o . *.heic` in a folder that holds the camera's JPG photo of the same name: that photo is no picture this
// run could make, so it stays byte for byte and the HEIC fails with words that say why and how to replace it;
// a picture of an earlier run at that place is replaced as ever, and --overwrite replaces the JPG photo.
TEST_F(ManyPhotos, AHeicNeverReplacesTheJpgPhotoOfItsName) {
  HeifFixture heif;
  heif.width = 64;
  heif.height = 40;
  WriteBytes(dir.File("IMG_20240101_1200.heic"), MakeHeif(heif));
  Photo("IMG_20240101_1200.jpg", 256, 160);
  const auto jpgPhoto = ReadBytes(dir.File("IMG_20240101_1200.jpg"));
  const std::vector<std::string> arguments = {"-p", "Siemens", "-o", ".", "IMG_20240101_1200.heic"};
  const Finished refused = Run(arguments);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.err,
            "IMG_20240101_1200.heic: The picture ./IMG_20240101_1200.jpg would replace a 256 × 160 JPEG, "
            "larger than the 100 × 80 screen, which is no picture this run could make: it is left as it is "
            "(--overwrite replaces it)\n");
  EXPECT_EQ(ReadBytes(dir.File("IMG_20240101_1200.jpg")), jpgPhoto);

  std::vector<std::string> overwrite = arguments;
  overwrite.push_back("--overwrite");
  EXPECT_EQ(Run(overwrite).status, 0);
  const auto picture = ReadBytes(dir.File("IMG_20240101_1200.jpg"));
  EXPECT_NE(picture, jpgPhoto);
  // Now the picture of an earlier run is there: a run replaces it without being asked.
  WriteBytes(dir.File("IMG_20240101_1200.jpg"), {picture.begin(), picture.end() - 100});
  const Finished again = Run(arguments);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(ReadBytes(dir.File("IMG_20240101_1200.jpg")), picture);
}

// Several screens: one subfolder each, JSON lines naming the screen, and %p keeping them in one folder.
TEST_F(ManyPhotos, SeveralScreensGoToAFolderEachUnlessTheNameHoldsTheScreen) {
  Photo("a.jpg");
  const Finished several = Run({"-p", "Siemens", "-s", "240x320", "-o", "out", "--json", "a.jpg"});
  EXPECT_EQ(several.status, 0) << several.err;
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"240x320", "Siemens"}));
  const auto lines = Lines(several.out);
  ASSERT_EQ(lines.size(), 2u);
  for (const std::string& line : lines) {
    const bool siemens = line.find("\"screen\":\"Siemens\"") != std::string::npos;
    EXPECT_NE(line.find(siemens ? "\"picture\":\"out/Siemens/a.jpg\"" : "\"picture\":\"out/240x320/a.jpg\""),
              std::string::npos)
        << line;
  }
  fs::create_directory(dir.path() / "one");
  ASSERT_EQ(Run({"-s", "240x320", "-o", "one", "a.jpg"}).status, 0);
  EXPECT_EQ(ReadBytes((out() / "240x320/a.jpg").string()), ReadBytes(dir.File("one/a.jpg")));
  fs::remove_all(out());
  fs::create_directory(out());
  EXPECT_EQ(Run({"-p", "Siemens", "-s", "240x320", "-o", "out", "--name", "%s-%p", "a.jpg"}).status, 0);
  EXPECT_EQ(Outputs(), (std::vector<std::string>{"a-240x320.jpg", "a-Siemens.jpg"}));
}

}  // namespace
}  // namespace fenmora::test_support
