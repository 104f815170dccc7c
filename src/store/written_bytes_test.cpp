// What the store writes into a file: the format's bytes and nothing more,
// a change in place where one sector holds it, and a file that does not
// grow with the changes a list sees every day.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>
#include <thread>

#include "store/compact.h"
#include "store/cursor.h"
#include "store/database.h"
#include "store/format.h"
#include "store/testing/files.h"
#include "store/testing/script_model.h"
#include "store/testing/temp_dir.h"

namespace store {
namespace {

using testing::Fast;
using testing::ReadAll;
using testing::WriteAll;

constexpr std::int64_t kSector = 512;
constexpr std::int64_t kRowSize = 103;
constexpr std::int64_t kTelAt = 86;

std::string Tel(int i) { return std::to_string(600000000 + i); }

Status AddPhone(Cursor& c, int i) {
  Status s = c.Append();
  if (s.ok()) s = c.SetInt("ID", i + 2);
  if (s.ok()) s = c.SetText("Imie", "Jan" + std::to_string(i % 7));
  if (s.ok()) s = c.SetText("Nazwisko", "Nowak" + std::to_string(i * 37 % 101));
  if (s.ok()) s = c.SetText("Tel", Tel(i));
  if (s.ok()) s = c.Post();
  return s;
}

// Finds the row of a number and sets fields on it.
Status Edit(Cursor& c, int i, const std::vector<std::pair<std::string, std::string>>& values) {
  bool found = false;
  Status s = c.Find("Tel", {Tel(i)}, {}, &found);
  if (s.ok() && !found) return Status::NotFound("no row " + Tel(i));
  if (s.ok()) s = c.Edit();
  for (const auto& [field, value] : values) {
    if (s.ok()) s = field == "ST" ? c.SetInt(field, std::stoll(value)) : c.SetText(field, value);
  }
  if (s.ok()) s = c.Post();
  if (!s.ok()) c.Cancel();
  return s;
}

// Where a number's row starts, found in the file's bytes.
std::int64_t RowAt(const std::string& file, int i) {
  const size_t at = file.find(Tel(i) + std::string(1, '\0'));
  return at == std::string::npos ? -1 : std::int64_t(at) - kTelAt;
}

bool Straddles(std::int64_t from, std::int64_t to) { return from / kSector != (to - 1) / kSector; }

// The first number of the list whose row lies across a sector boundary
// between `from` and `to` within the row, or within one sector there.
int FindRow(const std::string& file, int rows, std::int64_t from, std::int64_t to, bool across) {
  for (int i = 0; i < rows; ++i) {
    const std::int64_t at = RowAt(file, i);
    if (at > 0 && Straddles(at + from, at + to) == across) return i;
  }
  return -1;
}

std::set<std::int64_t> SectorsChanged(const std::string& a, const std::string& b) {
  std::set<std::int64_t> sectors;
  for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    if (a[i] != b[i]) sectors.insert(std::int64_t(i) / kSector);
  }
  return sectors;
}

// A fresh open finds every chain whole and in order.
void ExpectSound(const std::string& path) {
  std::shared_ptr<Database> db;
  ASSERT_TRUE(Database::Open(path, Fast(), &db).ok());
  testing::DbState state;
  std::vector<std::string> problems;
  ASSERT_TRUE(testing::ReadState(db, &state, &problems).ok());
  EXPECT_EQ(problems, std::vector<std::string>{});
}

// A phone database in `dir` with the first `rows` numbers on its list.
std::string NewList(const testing::TempDir& dir, int rows) {
  const std::string path = dir.File("selvantrixx.tdb");
  EXPECT_TRUE(testing::CreatePhoneDatabase(path).ok());
  std::shared_ptr<Database> db;
  EXPECT_TRUE(Database::Open(path, Fast(), &db).ok());
  Cursor phones(db, "telefony");
  EXPECT_TRUE(phones.Open().ok());
  AppendGroup group(phones);
  for (int i = 0; i < rows; ++i) EXPECT_TRUE(AddPhone(phones, i).ok()) << i;
  EXPECT_TRUE(group.Finish().ok());
  return path;
}

TEST(WrittenBytesTest, EachOperationWritesTheFormatsBytesOnly) {
  constexpr int kRows = 12;
  struct Case {
    const char* name;
    std::function<Status(Cursor&, const std::string& file)> run;
    bool refused;
    std::int64_t growth;
    int sectors;  // at most this many sectors change; -1: not counted
  };
  const Case cases[] = {
      {"a number already on the list appended", [](Cursor& c, const std::string&) { return AddPhone(c, 3); }, true, 0,
       0},
      {"a number changed to one on the list",
       [](Cursor& c, const std::string&) { return Edit(c, 5, {{"Tel", Tel(4)}}); }, true, 0, 0},
      {"a verify's mark", [](Cursor& c, const std::string&) { return Edit(c, 6, {{"ST", "1"}}); }, false, 0, 1},
      {"a deleted row",
       [](Cursor& c, const std::string&) {
         bool found = false;
         Status s = c.Find("Tel", {Tel(2)}, {}, &found);
         return s.ok() ? c.Delete() : s;
       },
       false, 0, 1},
      {"a name and mark within one sector",
       [](Cursor& c, const std::string& file) {
         return Edit(c, FindRow(file, kRows, 4, kRowSize, false), {{"Imie", "Zofia"}, {"ST", "1"}});
       },
       false, 0, -1},
      {"a name and mark across a sector boundary",
       [](Cursor& c, const std::string& file) {
         return Edit(c, FindRow(file, kRows, 4, kRowSize, true), {{"Imie", "Zofia"}, {"ST", "1"}});
       },
       false, kRowSize, -1},
      {"a row appended", [](Cursor& c, const std::string&) { return AddPhone(c, kRows); }, false, kRowSize, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempDir dir;
    const std::string path = dir.File("selvantrixx.tdb");
    ASSERT_TRUE(testing::CreatePhoneDatabase(path).ok());
    std::shared_ptr<Database> db;
    ASSERT_TRUE(Database::Open(path, testing::Flushed(), &db).ok());
    Cursor phones(db, "telefony");
    ASSERT_TRUE(phones.Open().ok());
    EXPECT_EQ(ReadAll(path).size(), 18284u);
    for (int i = 0; i < kRows; ++i) ASSERT_TRUE(AddPhone(phones, i).ok());
    // The first row brings the record tab and the three index tabs; each
    // later one its 103 bytes.
    const std::string before = ReadAll(path);
    ASSERT_EQ(std::int64_t(before.size()), 48099 + (kRows - 1) * kRowSize);

    const Status s = c.run(phones, before);
    EXPECT_EQ(!s.ok(), c.refused) << s.ToString();
    const std::string after = ReadAll(path);
    if (c.refused) {
      EXPECT_TRUE(after == before) << "a refused operation leaves the file byte for byte";
    }
    EXPECT_EQ(std::int64_t(after.size()) - std::int64_t(before.size()), c.growth);
    if (c.sectors >= 0) {
      EXPECT_LE(int(SectorsChanged(before, after).size()), c.sectors);
    }
    EXPECT_EQ(after.substr(size_t(kOptionsReservedOffset), size_t(kOptionsReservedLength)),
              std::string(size_t(kOptionsReservedLength), '\0'));
    db.reset();
    ExpectSound(path);
  }
}

TEST(WrittenBytesTest, AHundredVerifiesOfAListLeaveItsSizeAsItWas) {
  testing::TempDir dir;
  const std::string path = NewList(dir, 2000);
  std::shared_ptr<Database> db;
  ASSERT_TRUE(Database::Open(path, Fast(), &db).ok());
  Cursor phones(db, "telefony");
  ASSERT_TRUE(phones.Open().ok());
  std::int64_t afterFirst = 0;
  for (int verify = 1; verify <= 100; ++verify) {
    for (phones.First(); !phones.Eof(); phones.Next()) {
      ASSERT_TRUE(phones.Edit().ok());
      ASSERT_TRUE(phones.SetInt("ST", verify % 2).ok());
      ASSERT_TRUE(phones.Post().ok());
    }
    if (verify == 1) afterFirst = std::int64_t(ReadAll(path).size());
  }
  EXPECT_LT(double(ReadAll(path).size()), 1.2 * double(afterFirst));
  db.reset();
  ExpectSound(path);
}

// Two opens of one file stand for two programs, each holding the list as
// it read it: changes in place move no end, yet neither may link its rows
// into a chain the other has changed under it.
TEST(WrittenBytesTest, TwoWritersChangingInPlaceKeepEveryChainWhole) {
  testing::TempDir dir;
  const std::string path = dir.File("selvantrixx.tdb");
  ASSERT_TRUE(testing::CreatePhoneDatabase(path).ok());
  std::shared_ptr<Database> first, second;
  ASSERT_TRUE(Database::Open(path, Fast(), &first).ok());
  ASSERT_TRUE(Database::Open(path, Fast(), &second).ok());
  Cursor a(first, "telefony"), b(second, "telefony");
  ASSERT_TRUE(a.Open().ok());
  ASSERT_TRUE(b.Open().ok());
  for (int i = 0; i < 40; ++i) {
    Cursor& writer = i % 2 ? a : b;
    ASSERT_TRUE(AddPhone(writer, i).ok()) << i;
    if (i < 4) continue;
    // A surname moves its row in an order; a mark stays in place.
    ASSERT_TRUE(Edit(writer, i / 2, {{"Nazwisko", "Abc" + std::to_string(40 - i)}}).ok()) << i;
    ASSERT_TRUE(Edit(i % 2 ? b : a, i / 3, {{"ST", std::to_string(i)}}).ok()) << i;
  }
  // A mark set in place by one is what the other shows once it next writes.
  ASSERT_TRUE(Edit(a, 0, {{"ST", "77"}}).ok());
  ASSERT_TRUE(Edit(b, 1, {{"Nazwisko", "Zzz"}}).ok());
  bool seen = false;
  ASSERT_TRUE(b.Find("Tel", {Tel(0)}, {}, &seen).ok());
  EXPECT_EQ(b.Int("ST"), 77);
  a.Close();
  b.Close();
  first.reset();
  second.reset();
  ExpectSound(path);
  std::shared_ptr<Database> db;
  ASSERT_TRUE(Database::Open(path, Fast(), &db).ok());
  Cursor check(db, "telefony");
  ASSERT_TRUE(check.Open().ok());
  EXPECT_EQ(check.RowCount(), 40);
  bool found = false;
  ASSERT_TRUE(check.Find("Tel", {Tel(39 / 2)}, {}, &found).ok());
  EXPECT_EQ(check.Text("Nazwisko"), "Abc1");
  ASSERT_TRUE(check.Find("Tel", {Tel(39 / 3)}, {}, &found).ok());
  EXPECT_EQ(check.Int("ST"), 39);
}

// Two real processes verify, edit and add to one list at once and are
// killed in the middle of it: every row is there, every chain whole, and no
// number twice.
TEST(WrittenBytesTest, TwoProcessesKilledMidChangeLeaveTheListWhole) {
  constexpr int kRows = 300;
  testing::TempDir dir;
  const std::string path = NewList(dir, kRows);
  for (int delayMs : {5, 30, 120}) {
    SCOPED_TRACE(delayMs);
    pid_t children[2];
    for (int k = 0; k < 2; ++k) {
      children[k] = fork();
      ASSERT_GE(children[k], 0);
      if (children[k] > 0) continue;
      std::shared_ptr<Database> db;
      if (!Database::Open(path, Fast(), &db).ok()) _exit(3);
      Cursor phones(db, "telefony");
      if (!phones.Open().ok()) _exit(3);
      for (int round = 0;; ++round) {
        // Both add the same new number: one of them is refused.
        if (!AddPhone(phones, kRows + round).ok()) phones.Cancel();
        for (int i = k; i < kRows; i += 2) {
          // A mark in place, and now and then a surname that moves the row.
          std::vector<std::pair<std::string, std::string>> values{{"ST", std::to_string(round % 2)}};
          if (i % 7 == round % 7) values.emplace_back("Nazwisko", "Edyta" + std::to_string((round * 31 + i) % 97));
          if (!Edit(phones, i, values).ok()) _exit(4);
        }
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
    for (pid_t child : children) kill(child, SIGKILL);
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFSIGNALED(status)) << "a writer stopped by itself: " << WEXITSTATUS(status);
    }
    ExpectSound(path);
    std::shared_ptr<Database> db;
    ASSERT_TRUE(Database::Open(path, Fast(), &db).ok());
    Cursor phones(db, "telefony");
    ASSERT_TRUE(phones.Open().ok());
    EXPECT_GE(phones.RowCount(), kRows);
  }
  EXPECT_NE(ReadAll(path).find("Edyta"), std::string::npos) << "the writers wrote";
}

// Earlier builds of the store wrote zeros ahead of the end and noted the
// end in the options' reserved bytes: such a file is written past all it
// holds, and a compaction gives the zeros back and clears the note.
TEST(WrittenBytesTest, AFileWithZerosAheadFromAnEarlierBuildIsWrittenPastThem) {
  testing::TempDir dir;
  const std::string path = NewList(dir, 5);
  std::string bytes = ReadAll(path);
  const std::int64_t used = std::int64_t(bytes.size());
  bytes.append(65536, '\0');
  std::string note("END\x01", 4);
  note.resize(12, '\0');
  PutInt32(note.data() + 4, std::int32_t(used));
  PutInt32(note.data() + 8, std::int32_t(bytes.size()));
  bytes.replace(size_t(kOptionsReservedOffset), note.size(), note);
  WriteAll(path, bytes);
  {
    std::shared_ptr<Database> db;
    ASSERT_TRUE(Database::Open(path, Fast(), &db).ok());
    Cursor phones(db, "telefony");
    ASSERT_TRUE(phones.Open().ok());
    for (int i = 5; i < 10; ++i) ASSERT_TRUE(AddPhone(phones, i).ok());
    ASSERT_TRUE(Edit(phones, 1, {{"Nazwisko", "Zielinski"}}).ok());
  }
  const std::string grown = ReadAll(path);
  EXPECT_EQ(grown.find_first_not_of('\0', size_t(used)), bytes.size()) << "nothing written over the zeros";
  EXPECT_GT(RowAt(grown, 7), std::int64_t(bytes.size()));
  ExpectSound(path);

  CompactOptions options;
  options.open = Fast();
  CompactResult result;
  ASSERT_TRUE(CompactFile(path, options, &result).ok());
  EXPECT_TRUE(result.compacted);
  // The zeros, less the few bytes a compacted header may be placed past.
  EXPECT_GT(result.before.Dead(), 65000);
  const std::string compacted = ReadAll(path);
  EXPECT_EQ(std::int64_t(compacted.size()), result.sizeAfter);
  EXPECT_EQ(compacted.substr(size_t(kOptionsReservedOffset), size_t(kOptionsReservedLength)),
            std::string(size_t(kOptionsReservedLength), '\0'));
  ExpectSound(path);
}

}  // namespace
}  // namespace store
