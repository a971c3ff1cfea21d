// The steps the two click handlers of TForm1 run between their dialogs:
// unpacking the old database and the template beside the program, switching
// the connection to the work database, and delivering the filled database to
// the chosen file.
#pragma once

#include <string>

#include "ado/ado_connection.h"
#include "archive/zip_reader.h"

namespace tool {

// The tool's own messages, shown through ToolMessage.
inline constexpr char NoOldDatabaseText[] = "未选择老数据库";
inline constexpr char StaleWorkFileText[] = "请手工清除原有缓冲文件Zel.tmp";
inline constexpr char TemplateBrokenText[] = "zel.ds有文件丢失或无法创建。";
inline constexpr char CopyFailedText[] = "转换数据时出错，可能是数据库正打开着。";
inline constexpr char ConvertedText[] = "成功转换为新版数据库";

// The dialogs' filters.
inline constexpr char OldBackupFilter[] = "老备份数据|*.lzt;*.dbs";
inline constexpr char NewBackupFilter[] = "新排课备份文件|*.hvn";

// The name of the new backup for the name the user typed: ".hvn" is appended
// unless its last four characters (characters, not bytes) are ".hvn" exactly.
std::string NewBackupName(const std::string& typed);

// Unpacks the entries named "info.dll" of the old backup Archive, in whatever
// folder and letter case the archive stores them, directly into the program
// folder as "info.dll". Only
// those: every other entry of a file from outside stays in the archive, so a
// backup cannot place files beside the program. Raises what the reader raises.
void ExtractOldDatabase(archive::TZipReader& reader, const std::string& archive_path);

// A fresh work database "Zel.tmp" from the template archive "Zel.ds" beside
// the program. Shows the tool's message and returns false when the old work
// file cannot be removed or the template yields none; raises nothing.
bool ExtractTemplate();

// Closes Con, points it at the work database and opens it.
void SwitchToWorkDatabase(ado::TADOConnection& con);

// Copies Source over Target all or nothing: into a temporary file beside
// Target, flushed to the disk, then renamed onto it. On failure the temporary
// file is gone and an existing Target is as it was.
bool CopyOverTarget(const std::string& source, const std::string& target);

// Copies the work database over Target and reports the outcome.
void DeliverResult(const std::string& target);

// The hourglass for the database phases; the default cursor again when the
// scope ends, also through an exception.
class HourGlassCursor {
 public:
  HourGlassCursor();
  ~HourGlassCursor();
  HourGlassCursor(const HourGlassCursor&) = delete;
  HourGlassCursor& operator=(const HourGlassCursor&) = delete;
};

}  // namespace tool
