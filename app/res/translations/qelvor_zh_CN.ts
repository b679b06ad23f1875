<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_CN" sourcelanguage="en">
<context>
    <name>qelvor</name>
    <message>
        <source>Notice</source>
        <translation>提示</translation>
    </message>
    <message>
        <source>Extract</source>
        <translation>解压</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>文件路径</translation>
    </message>
    <message>
        <source>Extract to</source>
        <translation>解压路径</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>取消</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>确定</translation>
    </message>
    <message>
        <source>Stopping...</source>
        <translation>正在停止...</translation>
    </message>
    <message>
        <source>Open folder</source>
        <translation>打开文件夹</translation>
    </message>
    <message numerus="yes">
        <source>%n files</source>
        <translation>
            <numerusform>%n 个文件</numerusform>
        </translation>
    </message>
    <message>
        <source>Password</source>
        <translation>密码</translation>
    </message>
    <message>
        <source>An extraction is running. Stop it and close the window?</source>
        <translation>正在解压文件。要停止解压并关闭窗口吗？</translation>
    </message>
    <message>
        <source>Choose the backup file</source>
        <translation>请选择AB文件</translation>
    </message>
    <message>
        <source>Choose the output folder</source>
        <translation>请选择保存目录</translation>
    </message>
    <message>
        <source>Choose a folder</source>
        <translation>请选择目录</translation>
    </message>
    <message>
        <source>Android backups (*.ab *.bak)</source>
        <translation>安卓备份文件 (*.ab *.bak)</translation>
    </message>
    <message>
        <source>All files (*)</source>
        <translation>所有文件 (*)</translation>
    </message>
    <message>
        <source>The backup file does not exist</source>
        <translation>AB文件不存在</translation>
    </message>
    <message>
        <source>This is a folder, not a backup file</source>
        <translation>这是一个文件夹，不是AB文件</translation>
    </message>
    <message>
        <source>The output folder does not exist</source>
        <translation>保存目录不存在</translation>
    </message>
    <message>
        <source>Create it?</source>
        <translation>是否创建该目录？</translation>
    </message>
    <message>
        <source>The output folder is a file</source>
        <translation>保存目录是一个文件</translation>
    </message>
    <message>
        <source>The output folder cannot be created</source>
        <translation>无法创建保存目录</translation>
    </message>
    <message>
        <source>The output folder cannot be used</source>
        <translation>无法使用保存目录</translation>
    </message>
    <message>
        <source>Cannot open the backup file: it is damaged or encrypted</source>
        <translation>打开AB文件失败，文件错误或已加密</translation>
    </message>
    <message>
        <source>The backup file cannot be read</source>
        <translation>无法读取AB文件</translation>
    </message>
    <message>
        <source>This is not an Android backup</source>
        <translation>这不是安卓备份文件</translation>
    </message>
    <message>
        <source>The encryption type is not supported</source>
        <translation>不支持的加密类型</translation>
    </message>
    <message>
        <source>The password is wrong.</source>
        <translation>备份密码错误！</translation>
    </message>
    <message>
        <source>The password is empty</source>
        <translation>密码空</translation>
    </message>
    <message>
        <source>The key in the backup's header cannot be decrypted</source>
        <translation>解密head失败</translation>
    </message>
    <message>
        <source>The backup is damaged: its data cannot be read</source>
        <translation>备份文件已损坏，无法读取数据</translation>
    </message>
    <message>
        <source>The backup holds no archive that can be read</source>
        <translation>备份文件中没有可读取的归档</translation>
    </message>
    <message>
        <source>The backup is encrypted!</source>
        <translation>文件已加密！</translation>
    </message>
    <message>
        <source>Password:</source>
        <translation>请输入密码：</translation>
    </message>
    <message>
        <source>No password was given: nothing was extracted.</source>
        <translation>未输入密码，没有解压任何文件。</translation>
    </message>
    <message>
        <source>Password accepted.</source>
        <translation>ab密码校验通过.</translation>
    </message>
    <message>
        <source>Backup opened</source>
        <translation>打开备份文件成功</translation>
    </message>
    <message>
        <source>Extracting files...</source>
        <translation>开始解压文件...</translation>
    </message>
    <message numerus="yes">
        <source>Done: %n files extracted</source>
        <translation>
            <numerusform>解压完成，共解压文件 %n 个</numerusform>
        </translation>
    </message>
    <message>
        <source>A second copy of an app begins at %1: it and everything after it go under clone/</source>
        <translation>应用的第二份副本从 %1 开始：它及其后的全部条目放在 clone/ 下</translation>
    </message>
    <message numerus="yes">
        <source>Stopped: %n files extracted before the stop</source>
        <translation>
            <numerusform>已停止，停止前共解压文件 %n 个</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n entries could not be written (%1)</source>
        <translation>
            <numerusform>%n 个条目无法写入（%1）</numerusform>
        </translation>
    </message>
    <message>
        <source>The password is empty: type the backup's password, or press Cancel.</source>
        <translation>密码为空，请输入备份文件的密码，或点击「取消」。</translation>
    </message>
    <message numerus="yes">
        <source>The password was wrong %n times: nothing was extracted.</source>
        <translation>
            <numerusform>密码 %n 次均错误，未解压任何文件。</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n files written</source>
        <translation>
            <numerusform>已写入 %n 个文件</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n could not be written</source>
        <translation>
            <numerusform>%n 个无法写入</numerusform>
        </translation>
    </message>
    <message>
        <source>the backup ended early</source>
        <translation>备份提前结束</translation>
    </message>
    <message>
        <source>the backup is damaged</source>
        <translation>备份文件已损坏</translation>
    </message>
    <message>
        <source>%1, %2</source>
        <translation>%1，%2</translation>
    </message>
    <message>
        <source>%1 MiB/s</source>
        <translation>%1 MiB/秒</translation>
    </message>
    <message>
        <source>Deriving the key from the password... %1%</source>
        <translation>正在从密码派生密钥... 已完成 %1%</translation>
    </message>
    <message>
        <source>%1 left</source>
        <translation>剩余 %1</translation>
    </message>
</context>
</TS>
