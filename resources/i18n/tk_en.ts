<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AppUtil2</name>
    <message>
        <source>启动</source>
        <translation>Launch</translation>
    </message>
    <message>
        <source>获取</source>
        <translation>Get</translation>
    </message>
</context>
<context>
    <name>Body</name>
    <message>
        <source>网络错误</source>
        <translation>Network error</translation>
    </message>
</context>
<context>
    <name>EmulatorUtil</name>
    <message>
        <source>全部机种</source>
        <translation>All platforms</translation>
    </message>
    <message>
        <source>请先关闭上个游戏</source>
        <translation>Please close the previous game first</translation>
    </message>
    <message>
        <source>游戏启动失败</source>
        <translation>The game could not be started</translation>
    </message>
    <message>
        <source>未安装Wine，无法运行Windows程序</source>
        <translation>Wine is not installed, Windows programs cannot run</translation>
    </message>
</context>
<context>
    <name>GameUtil</name>
    <message>
        <source>不存在游戏文件</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>复制文件失败</source>
        <translation type="unfinished"></translation>
    </message>
</context>
<context>
    <name>LoadingWidget</name>
    <message>
        <source>加载中</source>
        <translation>Loading</translation>
    </message>
    <message>
        <source>网络错误</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>重试</source>
        <translation>Retry</translation>
    </message>
    <message>
        <source>处理超时</source>
        <translation>Timed out</translation>
    </message>
    <message>
        <source>离线</source>
        <translation>Offline</translation>
    </message>
    <message>
        <source>加载失败</source>
        <translation>Failed to load</translation>
    </message>
</context>
<context>
    <name>LoadingWidget2</name>
    <message>
        <source>加载中</source>
        <translation>Loading</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
    </message>
    <message>
        <source>已最小化到托盘</source>
        <translation>Minimized to the tray</translation>
    </message>
    <message>
        <source>下载任务还未完成，确认退出？</source>
        <translation>Downloads are not finished. Exit anyway?</translation>
    </message>
</context>
<context>
    <name>MessageBox</name>
    <message>
        <source>MessageBox</source>
        <translation>Message</translation>
    </message>
</context>
<context>
    <name>Systray</name>
    <message>
        <source>显示</source>
        <translation>Show</translation>
    </message>
    <message>
        <source>退出</source>
        <translation>Quit</translation>
    </message>
</context>
<context>
    <name>TK</name>
    <message>
        <source>Tenrik模拟器</source>
        <translation>Tenrik Emulator</translation>
    </message>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>系统环境异常</source>
        <translation>The system environment is abnormal</translation>
    </message>
</context>
<context>
    <name>TKHttp</name>
    <message>
        <source>网络错误</source>
        <translation>Network error</translation>
    </message>
    <message>
        <source>JSON解析错误</source>
        <translation>JSON parse error</translation>
    </message>
</context>
<context>
    <name>TitleBarCtrlWidget</name>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>最大化</source>
        <translation>Maximize</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>恢复</source>
        <translation>Restore</translation>
    </message>
</context>
<context>
    <name>TkUtil</name>
    <message>
        <source>错误</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>缺少必要文件:%1</source>
        <translation>Missing required file: %1</translation>
    </message>
    <message>
        <source>已是最新版本</source>
        <translation type="vanished">You already have the latest version</translation>
    </message>
</context>
</TS>
