#include "core/compaction.h"

#include "core/session.h"
#include "core/settings.h"
#include "core/user_interface.h"

namespace {

QString Kilobytes(std::int64_t bytes) { return QString::number((bytes + 1023) / 1024) + QStringLiteral(" kB"); }

}  // namespace

bool CompactionWanted(Session& session) {
  const std::int64_t size = session.FileBytes();
  if (size <= 0 || 2 * session.DeadBytes() <= size) return false;
  QString declined;
  return !FindSetting(session, kKeyCompactionDeclined, &declined) || size >= 2 * declined.toLongLong();
}

QString CompactionQuestion(std::int64_t fileBytes, std::int64_t deadBytes) {
  return QString::fromUtf8("Plik bazy danych ma %1, z czego %2 to miejsce po usuniętych i zmienionych wierszach, "
                           "którego nic już nie używa. Zmniejszyć plik teraz? Lista numerów się nie zmieni.")
      .arg(Kilobytes(fileBytes), Kilobytes(deadBytes));
}

QString OfferCompaction(Session& session, UserInterface& ui) {
  if (!CompactionWanted(session)) return QString();
  const std::int64_t before = session.FileBytes();
  if (!ui.Ask(Question::kCompactDatabase, CompactionQuestion(before, session.DeadBytes()))) {
    // Not asked again at every start; a record that cannot be written only means it is.
    UpsertSetting(session, kKeyCompactionDeclined, QString::number(before), Refusal::kDrop);
    return QString();
  }
  const QString problem = session.CompactDatabase();
  if (!problem.isEmpty()) {
    ui.ShowNotice(problem);
    return QString::fromUtf8("Nie zmniejszono pliku bazy danych");
  }
  return QString::fromUtf8("Zmniejszono plik bazy danych z %1 do %2")
      .arg(Kilobytes(before), Kilobytes(session.FileBytes()));
}
