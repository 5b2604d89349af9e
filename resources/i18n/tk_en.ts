<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US">
<context>
    <name>AboutDialog</name>
    <message>
        <source>Dialog</source>
        <translation>About</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>内部版本号 %1 %2 构建</source>
        <translation>Build %1, built %2</translation>
    </message>
    <message>
        <source>版权所有 © 2021-%1 Tenrik，保留所有权利。</source>
        <translation>Copyright © 2021-%1 Tenrik. All rights reserved.</translation>
    </message>
</context>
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
    <name>ContactUsDialog</name>
    <message>
        <source>官网：</source>
        <translation>Website:</translation>
    </message>
    <message>
        <source>QQ群：</source>
        <translation>QQ group:</translation>
    </message>
    <message>
        <source>客服QQ：</source>
        <translation>Support QQ:</translation>
    </message>
    <message>
        <source>邮箱：</source>
        <translation>Email:</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>联系我们</source>
        <translation>Contact us</translation>
    </message>
    <message>
        <source>复制成功</source>
        <translation>Copied</translation>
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
    <name>GameUtil</name>
    <message>
        <source>不存在游戏文件</source>
        <translation>The game file does not exist</translation>
    </message>
    <message>
        <source>复制文件失败</source>
        <translation>Failed to copy the file</translation>
    </message>
</context>
<context>
    <name>InputDialog</name>
    <message>
        <source>确定</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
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
    <name>PictureDialog</name>
    <message>
        <source>PictureDialog</source>
        <translation>Pictures</translation>
    </message>
</context>
<context>
    <name>QrDialog</name>
    <message>
        <source>QrDialog</source>
        <translation>Buy a gamepad</translation>
    </message>
    <message>
        <source>微信扫一扫</source>
        <translation>Scan with WeChat</translation>
    </message>
    <message>
        <source>购买手柄</source>
        <translation>Buy a gamepad</translation>
    </message>
</context>
<context>
    <name>SourceDialog</name>
    <message>
        <source>SourceDialog</source>
        <translation>Search result</translation>
    </message>
    <message>
        <source>下载即代表同意</source>
        <translation>By downloading you agree to the </translation>
    </message>
    <message>
        <source>《免责声明》</source>
        <translation>Disclaimer</translation>
    </message>
    <message>
        <source>下载</source>
        <translation>Download</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>来自%1的分享</source>
        <translation>Shared by %1</translation>
    </message>
    <message>
        <source>本次搜索结果由%1提供</source>
        <translation>This result is provided by %1</translation>
    </message>
    <message>
        <source>搜索结果</source>
        <translation>Search result</translation>
    </message>
    <message>
        <source>大小：%1M</source>
        <translation>Size: %1 MB</translation>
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
    <name>TipDialog</name>
    <message>
        <source>不再提示</source>
        <translation>Do not remind me again</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>提示</source>
        <translation>Notice</translation>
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
