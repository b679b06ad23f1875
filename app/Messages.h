#pragma once

// The texts the extract command and its job show.

namespace messages {

inline constexpr char16_t kCaption[] = u"提示";
inline constexpr char16_t kChooseBackup[] = u"请选择AB文件";
inline constexpr char16_t kChooseFolder[] = u"请选择保存目录";
inline constexpr char16_t kBackupMissing[] = u"AB文件不存在";
inline constexpr char16_t kFolderMissing[] = u"保存目录不存在";
inline constexpr char16_t kOpenFailed[] = u"打开AB文件失败，文件错误或已加密";
inline constexpr char16_t kOpened[] = u"打开备份文件成功\r\n";
inline constexpr char16_t kStarting[] = u"开始解压文件...\r\n";
inline constexpr char16_t kFinishedBefore[] = u"解压完成，共解压文件 ";
inline constexpr char16_t kFinishedAfter[] = u" 个\r\n";

}  // namespace messages
