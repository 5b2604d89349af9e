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
        <name>DesktopOpen</name>
        <message>
            <source>提示</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>系统未能打开文件夹，请手动打开：
%1</source>
            <translation>The system could not open the folder. Open it yourself:
%1</translation>
        </message>
        <message>
            <source>系统未能打开浏览器，请手动访问：
%1</source>
            <translation>The system could not open a web browser. Visit this address yourself:
%1</translation>
        </message>
    </context>
    <context>
        <name>DownloadMgr</name>
        <message>
            <source>下载失败</source>
            <translation>Download failed</translation>
        </message>
        <message>
            <source>打开文件失败</source>
            <translation>Failed to open the file</translation>
        </message>
        <message>
            <source>无效地址(-2)</source>
            <translation>Invalid address (-2)</translation>
        </message>
        <message>
            <source>无效地址(-3)</source>
            <translation>Invalid address (-3)</translation>
        </message>
        <message>
            <source>解压缩失败1</source>
            <translation>Unpacking failed (1)</translation>
        </message>
        <message>
            <source>解压缩失败2</source>
            <translation>Unpacking failed (2)</translation>
        </message>
        <message>
            <source>安装组件失败1</source>
            <translation>Module installation failed (1)</translation>
        </message>
        <message>
            <source>安装组件失败2</source>
            <translation>Module installation failed (2)</translation>
        </message>
        <message>
            <source>写入文件失败</source>
            <translation>Failed to write the file</translation>
        </message>
        <message>
            <source>磁盘空间不足</source>
            <translation>Not enough disk space</translation>
        </message>
        <message>
            <source>服务器返回的数据范围错误</source>
            <translation>The server sent the wrong part of the file</translation>
        </message>
        <message>
            <source>文件大小不符</source>
            <translation>The file size does not match</translation>
        </message>
        <message>
            <source>网络错误</source>
            <translation>Network error</translation>
        </message>
        <message>
            <source>文件不完整</source>
            <translation>The file is incomplete</translation>
        </message>
        <message>
            <source>文件校验失败</source>
            <translation>The file failed its checksum</translation>
        </message>
        <message>
            <source>移动文件失败</source>
            <translation>Failed to move the file</translation>
        </message>
        <message>
            <source>游戏已下载，但无法记入游戏库（%1）</source>
            <translation>The game was downloaded but could not be recorded in the library (%1)</translation>
        </message>
        <message>
            <source>游戏已下载，但无法记入游戏库</source>
            <translation>The game was downloaded but could not be recorded in the library</translation>
        </message>
        <message>
            <source>模拟器已下载，但无法记入游戏库</source>
            <translation>The emulator was downloaded but could not be recorded in the library</translation>
        </message>
    </context>
    <context>
        <name>DownloadRecords</name>
        <message>
            <source>下载记录保存失败</source>
            <translation>Saving the download records failed</translation>
        </message>
    </context>
    <context>
        <name>EmuItemWidget</name>
        <message>
            <source>模拟器 %1 下载失败：%2</source>
            <translation>Emulator %1 failed to download: %2</translation>
        </message>
        <message>
            <source>重置配置</source>
            <translation>Reset configuration</translation>
        </message>
        <message>
            <source>卸载</source>
            <translation>Uninstall</translation>
        </message>
        <message>
            <source>打开文件夹</source>
            <translation>Open folder</translation>
        </message>
        <message>
            <source>设置</source>
            <translation>Settings</translation>
        </message>
        <message>
            <source>已安装</source>
            <translation>Installed</translation>
        </message>
        <message>
            <source>未安装</source>
            <translation>Not installed</translation>
        </message>
        <message>
            <source>下载</source>
            <translation>Download</translation>
        </message>
        <message>
            <source>提示</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>确认重置配置？</source>
            <translation>Reset the configuration?</translation>
        </message>
        <message>
            <source>确认删除模拟器【%1】?</source>
            <translation>Delete the emulator [%1]?</translation>
        </message>
        <message>
            <source>删除失败</source>
            <translation>Delete failed</translation>
        </message>
        <message>
            <source>下载失败</source>
            <translation>Download failed</translation>
        </message>
    </context>
    <context>
        <name>EmulatorUtil</name>
        <message>
            <source>文件名中有 Windows 无法使用的字符，无法启动：%1</source>
            <translation>The file name holds characters Windows cannot use, so the game cannot start: %1</translation>
        </message>
        <message>
            <source>Wine 运行环境准备失败，无法启动游戏</source>
            <translation>Wine could not be set up; the game cannot start</translation>
        </message>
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
        <message>
            <source>启动失败</source>
            <translation>Launch failed</translation>
        </message>
    </context>
    <context>
        <name>FeedbackDialog</name>
        <message>
            <source>意见反馈</source>
            <translation>Feedback</translation>
        </message>
        <message>
            <source>描述</source>
            <translation>Description</translation>
        </message>
        <message>
            <source>请输入问题描述，可点击正文按钮提交截图，方便我们排查问题</source>
            <translation>Describe the problem. Add screenshots with the button below to help us find it.</translation>
        </message>
        <message>
            <source>联系方式</source>
            <translation>Contact</translation>
        </message>
        <message>
            <source>手机号码（非必填）</source>
            <translation>Mobile number (optional)</translation>
        </message>
        <message>
            <source>QQ号码（非必填）</source>
            <translation>QQ number (optional)</translation>
        </message>
        <message>
            <source>确定</source>
            <translation>OK</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>选择图片</source>
            <translation>Choose pictures</translation>
        </message>
        <message>
            <source>图片文件 (%1)</source>
            <translation>Pictures (%1)</translation>
        </message>
        <message>
            <source>请输入描述内容</source>
            <translation>Please enter a description</translation>
        </message>
        <message>
            <source>反馈中</source>
            <translation>Sending feedback</translation>
        </message>
        <message>
            <source>反馈成功</source>
            <translation>Feedback sent</translation>
        </message>
        <message>
            <source>反馈失败(%1)</source>
            <translation>Feedback failed (%1)</translation>
        </message>
    </context>
    <context>
        <name>GameUtil</name>
        <message>
            <source>文件名中有 Windows 无法使用的字符“\”，请改名后再导入：%1</source>
            <translation>The file name holds the character "\", which Windows cannot use; rename the file and import it again: %1</translation>
        </message>
        <message>
            <source>不存在游戏文件</source>
            <translation>The game file does not exist</translation>
        </message>
        <message>
            <source>复制文件失败</source>
            <translation>Failed to copy the file</translation>
        </message>
        <message>
            <source>导入失败</source>
            <translation>Import failed</translation>
        </message>
    </context>
    <context>
        <name>GamepadTestDialog</name>
        <message>
            <source>手柄测试</source>
            <translation>Gamepad test</translation>
        </message>
        <message>
            <source>手柄个数：</source>
            <translation>Gamepads:</translation>
        </message>
        <message>
            <source>震动测试</source>
            <translation>Vibration test</translation>
        </message>
        <message>
            <source>手柄1</source>
            <translation>Pad 1</translation>
        </message>
        <message>
            <source>手柄2</source>
            <translation>Pad 2</translation>
        </message>
        <message>
            <source>手柄3</source>
            <translation>Pad 3</translation>
        </message>
        <message>
            <source>手柄4</source>
            <translation>Pad 4</translation>
        </message>
        <message>
            <source>连接教程</source>
            <translation>How to connect</translation>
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
        <name>LeftNavWidget</name>
        <message>
            <source>游戏精选</source>
            <translation>Featured</translation>
        </message>
        <message>
            <source>游戏分类</source>
            <translation>Categories</translation>
        </message>
        <message>
            <source>我的游戏</source>
            <translation>My games</translation>
        </message>
        <message>
            <source>下载管理</source>
            <translation>Downloads</translation>
        </message>
    </context>
    <context>
        <name>LibraryFault</name>
        <message>
            <source>%1：游戏库文件无法写入（%2）</source>
            <translation>%1: the library file cannot be written (%2)</translation>
        </message>
        <message>
            <source>%1：游戏库文件已损坏（%2）</source>
            <translation>%1: the library file is damaged (%2)</translation>
        </message>
        <message>
            <source>%1：游戏库文件正被其他程序占用（%2）</source>
            <translation>%1: the library file is in use by another program (%2)</translation>
        </message>
        <message>
            <source>%1：游戏库文件无法读取（%2）</source>
            <translation>%1: the library file cannot be read (%2)</translation>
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
            <source>游戏文件不存在或无法读取：%1</source>
            <translation>The game file is missing or cannot be read: %1</translation>
        </message>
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
        <message>
            <source>搜索(Ctrl + F)</source>
            <translation>Search (Ctrl + F)</translation>
        </message>
        <message>
            <source>Ctrl+F</source>
            <translation>Ctrl+F</translation>
        </message>
        <message>
            <source>用户中心</source>
            <translation>User center</translation>
        </message>
        <message>
            <source>手柄测试</source>
            <translation>Gamepad test</translation>
        </message>
        <message>
            <source>查看游戏信息</source>
            <translation>View game information</translation>
        </message>
        <message>
            <source>请输入游戏ID</source>
            <translation>Enter the game ID</translation>
        </message>
        <message>
            <source>操作失败（%1）</source>
            <translation>Operation failed (%1)</translation>
        </message>
        <message>
            <source>获取下载地址失败</source>
            <translation>Could not get the download address</translation>
        </message>
        <message>
            <source>盘 %1</source>
            <translation>Disc %1</translation>
        </message>
        <message>
            <source>暂不支持该平台的游戏</source>
            <translation>Games of this platform are not supported yet</translation>
        </message>
        <message>
            <source>获取游戏路径失败</source>
            <translation>Could not find the game files</translation>
        </message>
        <message>
            <source>请选择游戏盘</source>
            <translation>Choose the game disc</translation>
        </message>
        <message>
            <source>启动游戏后，若游戏提示缺少XXX.dll，请在【设置】-&gt;【必备组件】中下载。</source>
            <translation>If the game reports a missing XXX.dll after it starts, download it under Settings &gt; Components.</translation>
        </message>
        <message>
            <source>已存在模拟器下载任务</source>
            <translation>The emulator is already being downloaded</translation>
        </message>
        <message>
            <source>下载模拟器中</source>
            <translation>Downloading the emulator</translation>
        </message>
        <message>
            <source>获取失败</source>
            <translation>Get failed</translation>
        </message>
        <message>
            <source>启动失败</source>
            <translation>Launch failed</translation>
        </message>
    </context>
    <context>
        <name>MessageBox</name>
        <message>
            <source>提示</source>
            <translation>Message</translation>
        </message>
    </context>
    <context>
        <name>ModuleItemWidget</name>
        <message>
            <source>模块 %1 下载失败：%2</source>
            <translation>Module %1 failed to download: %2</translation>
        </message>
        <message>
            <source>安装</source>
            <translation>Install</translation>
        </message>
        <message>
            <source>修复</source>
            <translation>Repair</translation>
        </message>
        <message>
            <source>下载</source>
            <translation>Download</translation>
        </message>
        <message>
            <source>已安装</source>
            <translation>Installed</translation>
        </message>
        <message>
            <source>未安装</source>
            <translation>Not installed</translation>
        </message>
        <message>
            <source>提示</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>安装时，将会重启系统，确认安装？</source>
            <translation>The system restarts during the installation. Install?</translation>
        </message>
    </context>
    <context>
        <name>ModuleUtil</name>
        <message>
            <source>Wine 运行环境准备失败</source>
            <translation>Wine could not be set up</translation>
        </message>
        <message>
            <source>安装程序不存在</source>
            <translation>The installer is missing</translation>
        </message>
        <message>
            <source>需要安装 Wine 才能运行安装程序</source>
            <translation>Wine is needed to run the installer</translation>
        </message>
        <message>
            <source>安装程序运行超时</source>
            <translation>The installer ran too long</translation>
        </message>
        <message>
            <source>安装后仍未检测到组件</source>
            <translation>The module is still not found after installing</translation>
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
        <name>SettingDialog</name>
        <message>
            <source>设置</source>
            <translation>Settings</translation>
        </message>
        <message>
            <source>常规设置</source>
            <translation>General</translation>
        </message>
        <message>
            <source>模拟器设置</source>
            <translation>Emulators</translation>
        </message>
        <message>
            <source>必备组件</source>
            <translation>Components</translation>
        </message>
        <message>
            <source>开源许可</source>
            <translation>Licences</translation>
        </message>
        <message>
            <source>启动设置</source>
            <translation>Start-up</translation>
        </message>
        <message>
            <source>开机自启动</source>
            <translation>Start with system</translation>
        </message>
        <message>
            <source>关闭应用时</source>
            <translation>When closing</translation>
        </message>
        <message>
            <source>最小化到托盘</source>
            <translation>Minimise to tray</translation>
        </message>
        <message>
            <source>退出应用</source>
            <translation>Exit</translation>
        </message>
        <message>
            <source>游戏操作</source>
            <translation>Game control</translation>
        </message>
        <message>
            <source>自动</source>
            <translation>Automatic</translation>
        </message>
        <message>
            <source>游戏手柄</source>
            <translation>Gamepad</translation>
        </message>
        <message>
            <source>键盘</source>
            <translation>Keyboard</translation>
        </message>
        <message>
            <source>语言</source>
            <translation>Language</translation>
        </message>
        <message>
            <source>下载路径</source>
            <translation>Download folder</translation>
        </message>
        <message>
            <source>更改</source>
            <translation>Change</translation>
        </message>
        <message>
            <source>打开</source>
            <translation>Open</translation>
        </message>
        <message>
            <source>更新</source>
            <translation>Updates</translation>
        </message>
        <message>
            <source>启动时检查</source>
            <translation>Check at start</translation>
        </message>
        <message>
            <source>手动更新</source>
            <translation>Manually</translation>
        </message>
        <message>
            <source>立即检查</source>
            <translation>Check now</translation>
        </message>
        <message>
            <source>主题</source>
            <translation>Theme</translation>
        </message>
        <message>
            <source>跟随系统</source>
            <translation>System</translation>
        </message>
        <message>
            <source>浅色</source>
            <translation>Light</translation>
        </message>
        <message>
            <source>深色</source>
            <translation>Dark</translation>
        </message>
        <message>
            <source>无效下载路径，请重新设置</source>
            <translation>Invalid download folder, please choose another</translation>
        </message>
        <message>
            <source>下载路径无权限写入，请选择其它路径</source>
            <translation>The download folder cannot be written, please choose another</translation>
        </message>
        <message>
            <source>下载路径无法使用，请重新设置</source>
            <translation>The download folder cannot be used, please choose another</translation>
        </message>
        <message>
            <source>提示</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>更改语言需重新打开软件后才生效，是否立即重新打开？</source>
            <translation>The new language takes effect after a restart. Restart now?</translation>
        </message>
        <message>
            <source>更改主题需重新打开软件后才生效，是否立即重新打开？</source>
            <translation>The new theme takes effect after a restart. Restart now?</translation>
        </message>
        <message>
            <source>加载失败</source>
            <translation>Loading failed</translation>
        </message>
        <message>
            <source>更改下载路径失败</source>
            <translation>Changing the download folder failed</translation>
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
        <message>
            <source>全部</source>
            <translation>All</translation>
        </message>
        <message>
            <source>动作</source>
            <translation>Action</translation>
        </message>
        <message>
            <source>射击</source>
            <translation>Shooting</translation>
        </message>
        <message>
            <source>角色扮演</source>
            <translation>RPG</translation>
        </message>
        <message>
            <source>益智</source>
            <translation>Puzzle</translation>
        </message>
        <message>
            <source>竞速</source>
            <translation>Racing</translation>
        </message>
        <message>
            <source>格斗</source>
            <translation>Fighting</translation>
        </message>
        <message>
            <source>冒险</source>
            <translation>Adventure</translation>
        </message>
        <message>
            <source>体育</source>
            <translation>Sports</translation>
        </message>
        <message>
            <source>策略</source>
            <translation>Strategy</translation>
        </message>
        <message>
            <source>模拟</source>
            <translation>Simulation</translation>
        </message>
        <message>
            <source>中文</source>
            <translation>Chinese</translation>
        </message>
        <message>
            <source>简体中文</source>
            <translation>Simplified Chinese</translation>
        </message>
        <message>
            <source>繁体中文</source>
            <translation>Traditional Chinese</translation>
        </message>
        <message>
            <source>英文</source>
            <translation>English</translation>
        </message>
        <message>
            <source>日文</source>
            <translation>Japanese</translation>
        </message>
        <message>
            <source>韩文</source>
            <translation>Korean</translation>
        </message>
        <message>
            <source>推荐</source>
            <translation>Recommended</translation>
        </message>
        <message>
            <source>最新</source>
            <translation>Newest</translation>
        </message>
        <message>
            <source>最热</source>
            <translation>Hottest</translation>
        </message>
        <message>
            <source>游戏库文件已损坏，无法读取。游戏库将显示为空，改动不会保存。文件保持原样：
%1</source>
            <translation>The library file is damaged and cannot be read. The library will show empty and changes will not be saved. The file is left as it is:
%1</translation>
        </message>
        <message>
            <source>游戏库文件无法写入，游戏库的改动不会保存：
%1</source>
            <translation>The library file cannot be written; changes to the library will not be saved:
%1</translation>
        </message>
        <message>
            <source>游戏库文件已损坏。仍能读出的内容照常显示，改动不会保存。文件保持原样：
%1</source>
            <translation>The library file is damaged. What can still be read is shown, and changes will not be saved. The file is left as it is:
%1</translation>
        </message>
        <message>
            <source>游戏库文件正被其他程序占用，占用期间游戏库的改动无法保存：
%1</source>
            <translation>The library file is in use by another program; changes to the library cannot be saved while it is:
%1</translation>
        </message>
        <message>
            <source>游戏库文件无法打开或读取（权限或磁盘出错）。游戏库将显示为空，改动不会保存。文件保持原样：
%1</source>
            <translation>The library file cannot be opened or read (its permissions, or a disk error). The library will appear empty and changes will not be saved. The file is left as it is:
%1</translation>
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
        <message>
            <source>成功</source>
            <translation>Success</translation>
        </message>
        <message>
            <source>网络超时：%1 秒内没有收到完整的回复</source>
            <translation>Network timeout: no complete reply within %1 s</translation>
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
            <translation>You already have the latest version</translation>
        </message>
        <message>
            <source>服务器版本号错误</source>
            <translation>The server reported an invalid version</translation>
        </message>
        <message>
            <source>本地版本号错误</source>
            <translation>This program's version is invalid</translation>
        </message>
    </context>
    <context>
        <name>UpdateDialog</name>
        <message>
            <source>发现新版本</source>
            <translation>New version available</translation>
        </message>
        <message>
            <source>当前版本不再提示更新</source>
            <translation>Do not remind me of this version</translation>
        </message>
        <message>
            <source>更新</source>
            <translation>Update</translation>
        </message>
        <message>
            <source>取消</source>
            <translation>Cancel</translation>
        </message>
        <message>
            <source>更新地址无效</source>
            <translation>The update address is not valid</translation>
        </message>
        <message>
            <source>Tenrik模拟器</source>
            <translation>Tenrik Emulator</translation>
        </message>
        <message>
            <source>安装程序未能启动：%1</source>
            <translation>The installer could not be started: %1</translation>
        </message>
        <message>
            <source>更新下载未能开始</source>
            <translation>The update download could not start</translation>
        </message>
    </context>
    <context>
        <name>UserInfoWidget</name>
        <message>
            <source>   设置</source>
            <translation>   Settings</translation>
        </message>
        <message>
            <source>   购买手柄</source>
            <translation>   Buy a gamepad</translation>
        </message>
        <message>
            <source>   意见反馈</source>
            <translation>   Feedback</translation>
        </message>
        <message>
            <source>   联系我们</source>
            <translation>   Contact us</translation>
        </message>
        <message>
            <source>   关于QT</source>
            <translation>   About Qt</translation>
        </message>
        <message>
            <source>   关于</source>
            <translation>   About</translation>
        </message>
        <message>
            <source>   帮助</source>
            <translation>   Help</translation>
        </message>
        <message>
            <source>复制用户名成功</source>
            <translation>User name copied</translation>
        </message>
    </context>
    <context>
        <name>ClassifyWidget</name>
        <message>
            <source>全部</source>
            <translation>All</translation>
        </message>
        <message>
            <source>ClassifyWidget</source>
            <translation>Browse</translation>
        </message>
        <message>
            <source>分类</source>
            <translation>Category</translation>
        </message>
        <message>
            <source>语言</source>
            <translation>Language</translation>
        </message>
        <message>
            <source>排序</source>
            <translation>Order</translation>
        </message>
        <message>
            <source>模拟器</source>
            <translation>Emulator</translation>
        </message>
        <message>
            <source>关键字</source>
            <translation>Keyword</translation>
        </message>
        <message>
            <source>重置</source>
            <translation>Reset</translation>
        </message>
        <message>
            <source>搜索</source>
            <translation>Search</translation>
        </message>
        <message>
            <source>请输入关键字（按Backspace弹出搜索历史）</source>
            <translation>Enter a keyword (Backspace: history)</translation>
        </message>
        <message>
            <source>推荐</source>
            <translation>Recommended</translation>
        </message>
        <message>
            <source>最新</source>
            <translation>Newest</translation>
        </message>
        <message>
            <source>最热</source>
            <translation>Hottest</translation>
        </message>
    </context>
    <context>
        <name>DownloadMgrWidget</name>
        <message>
            <source>DownloadMgrWidget</source>
            <translation>Downloads</translation>
        </message>
        <message>
            <source>开始</source>
            <translation>Start</translation>
        </message>
        <message>
            <source>暂停</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>删除</source>
            <translation>Delete</translation>
        </message>
        <message>
            <source>清空</source>
            <translation>Clear</translation>
        </message>
        <message>
            <source>删除成功</source>
            <translation>Deleted</translation>
        </message>
        <message>
            <source>提示</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>确认清空下载记录？</source>
            <translation>Clear all download records?</translation>
        </message>
        <message>
            <source>删除失败</source>
            <translation>Delete failed</translation>
        </message>
        <message>
            <source>清空失败</source>
            <translation>Clear failed</translation>
        </message>
        <message>
            <source>加载下载记录失败</source>
            <translation>Loading the download records failed</translation>
        </message>
        <message>
            <source>恢复失败</source>
            <translation>Resume failed</translation>
        </message>
        <message>
            <source>部分下载的游戏或模拟器读取失败</source>
            <translation>Could not read the games or emulators of some downloads</translation>
        </message>
        <message>
            <source>下载已取消，但下载记录未能删除</source>
            <translation>The download was cancelled, but its record could not be deleted</translation>
        </message>
    </context>
    <context>
        <name>DownloadWidget</name>
        <message>
            <source>DownloadWidget</source>
            <translation>Download</translation>
        </message>
        <message>
            <source>游戏名</source>
            <translation>Game name</translation>
        </message>
        <message>
            <source>暂停</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>运行</source>
            <translation>Run</translation>
        </message>
        <message>
            <source>删除</source>
            <translation>Delete</translation>
        </message>
        <message>
            <source>就绪</source>
            <translation>Queued</translation>
        </message>
        <message>
            <source>准备下载</source>
            <translation>Preparing</translation>
        </message>
        <message>
            <source>已暂停</source>
            <translation>Paused</translation>
        </message>
        <message>
            <source>恢复</source>
            <translation>Resume</translation>
        </message>
        <message>
            <source>解压中</source>
            <translation>Unpack</translation>
        </message>
        <message>
            <source>重试</source>
            <translation>Retry</translation>
        </message>
        <message>
            <source>下载失败</source>
            <translation>Download failed</translation>
        </message>
        <message>
            <source>下载成功</source>
            <translation>Downloaded</translation>
        </message>
        <message>
            <source>已删除</source>
            <translation>Removed</translation>
        </message>
        <message>
            <source>下载任务已不存在，请重新获取</source>
            <translation>This download is gone; get the game again</translation>
        </message>
        <message>
            <source>获取下载地址失败</source>
            <translation>Could not get the download address</translation>
        </message>
        <message>
            <source>删除成功</source>
            <translation>Deleted</translation>
        </message>
        <message>
            <source>不存在该游戏</source>
            <translation>The game does not exist</translation>
        </message>
        <message>
            <source>重试失败</source>
            <translation>Retry failed</translation>
        </message>
        <message>
            <source>删除失败</source>
            <translation>Delete failed</translation>
        </message>
        <message>
            <source>启动失败</source>
            <translation>Launch failed</translation>
        </message>
    </context>
    <context>
        <name>FeaturedWidget</name>
        <message>
            <source>FeaturedWidget</source>
            <translation>Featured</translation>
        </message>
        <message>
            <source>本周热榜</source>
            <translation>Hot this week</translation>
        </message>
        <message>
            <source>购买手柄</source>
            <translation>Buy a gamepad</translation>
        </message>
        <message>
            <source>打开微信扫一扫</source>
            <translation>Scan with WeChat</translation>
        </message>
        <message>
            <source>总热榜</source>
            <translation>Top</translation>
        </message>
        <message>
            <source>格斗热榜</source>
            <translation>Fighting</translation>
        </message>
        <message>
            <source>射击热榜</source>
            <translation>Shooting</translation>
        </message>
        <message>
            <source>赛车热榜</source>
            <translation>Racing</translation>
        </message>
        <message>
            <source>动作热榜</source>
            <translation>Action</translation>
        </message>
        <message>
            <source>Tenrik推荐</source>
            <translation>Tenrik picks</translation>
        </message>
        <message>
            <source>最新上架</source>
            <translation>New arrivals</translation>
        </message>
    </context>
    <context>
        <name>GameInfoDialog</name>
        <message>
            <source>游戏信息</source>
            <translation>Game information</translation>
        </message>
        <message>
            <source>名称</source>
            <translation>Name</translation>
        </message>
        <message>
            <source>启动</source>
            <translation>Launch</translation>
        </message>
        <message>
            <source>原名：</source>
            <translation>Original name:</translation>
        </message>
        <message>
            <source>游戏介绍</source>
            <translation>About the game</translation>
        </message>
        <message>
            <source>游戏截图</source>
            <translation>Screenshots</translation>
        </message>
    </context>
    <context>
        <name>GameItem</name>
        <message>
            <source>获取</source>
            <translation>Get</translation>
        </message>
    </context>
    <context>
        <name>MyGameItem</name>
        <message>
            <source>Form</source>
            <translation>Game</translation>
        </message>
        <message>
            <source>删除</source>
            <translation>Delete</translation>
        </message>
        <message>
            <source>打开文件夹</source>
            <translation>Open folder</translation>
        </message>
        <message>
            <source>重命名</source>
            <translation>Rename</translation>
        </message>
        <message>
            <source>获取</source>
            <translation>Get</translation>
        </message>
        <message>
            <source>确认删除【%1】？</source>
            <translation>Delete "%1"?</translation>
        </message>
        <message>
            <source>提示</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>游戏文件夹不在下载目录中，只从游戏库移除，未删除文件：%1</source>
            <translation>The game folder is not inside the download folder; the game left the library but no file was deleted: %1</translation>
        </message>
        <message>
            <source>获取游戏路径失败</source>
            <translation>Could not find the game files</translation>
        </message>
        <message>
            <source>请输入新游戏名称</source>
            <translation>Enter the new name of the game</translation>
        </message>
        <message>
            <source>数据库中不存在该游戏</source>
            <translation>The game is not in the library</translation>
        </message>
        <message>
            <source>修改成功</source>
            <translation>Renamed</translation>
        </message>
        <message>
            <source>删除中...</source>
            <translation>Deleting...</translation>
        </message>
        <message>
            <source>删除失败</source>
            <translation>Delete failed</translation>
        </message>
        <message>
            <source>删除失败，有文件无法删除，游戏仍在游戏库中：%1</source>
            <translation>Delete failed: some files could not be removed; the game stays in the library: %1</translation>
        </message>
        <message>
            <source>删除失败，有文件无法删除：%1</source>
            <translation>Delete failed: some files could not be removed: %1</translation>
        </message>
        <message>
            <source>修改失败</source>
            <translation>Rename failed</translation>
        </message>
        <message>
            <source>删除成功</source>
            <translation>Deleted</translation>
        </message>
    </context>
    <context>
        <name>MyGameWidget</name>
        <message>
            <source>导入游戏</source>
            <translation>Import game</translation>
        </message>
        <message>
            <source>全部</source>
            <translation>All</translation>
        </message>
        <message>
            <source>MyGameWidget</source>
            <translation>My games</translation>
        </message>
        <message>
            <source>网络</source>
            <translation>Online</translation>
        </message>
        <message>
            <source>本地</source>
            <translation>Local</translation>
        </message>
        <message>
            <source>按时间</source>
            <translation>By time</translation>
        </message>
        <message>
            <source>按名称</source>
            <translation>By name</translation>
        </message>
        <message>
            <source>模拟器</source>
            <translation>Emulator</translation>
        </message>
        <message>
            <source>请输入关键字</source>
            <translation>Enter a keyword</translation>
        </message>
        <message>
            <source>游戏资源扫描</source>
            <translation>Scan game folders</translation>
        </message>
        <message>
            <source>扫描中...</source>
            <translation>Scanning...</translation>
        </message>
        <message>
            <source>提示</source>
            <translation>Notice</translation>
        </message>
        <message>
            <source>请选择模拟器类型</source>
            <translation>Choose the emulator type</translation>
        </message>
        <message>
            <source>选择文件</source>
            <translation>Choose files</translation>
        </message>
        <message>
            <source>导入成功</source>
            <translation>Imported</translation>
        </message>
        <message>
            <source>处理中 (%1/%2)</source>
            <translation>Processing (%1/%2)</translation>
        </message>
        <message>
            <source>导入失败</source>
            <translation>Import failed</translation>
        </message>
        <message>
            <source>扫描失败</source>
            <translation>Scan failed</translation>
        </message>
        <message>
            <source>加载失败</source>
            <translation>Loading failed</translation>
        </message>
        <message>
            <source>更新游戏名称失败</source>
            <translation>Updating the game names failed</translation>
        </message>
    </context>
    <context>
        <name>NewItem</name>
        <message>
            <source>获取</source>
            <translation>Get</translation>
        </message>
    </context>
    <context>
        <name>ProgressButton</name>
        <message>
            <source>启动</source>
            <translation>Launch</translation>
        </message>
        <message>
            <source>获取</source>
            <translation>Get</translation>
        </message>
        <message>
            <source>就绪</source>
            <translation>Queued</translation>
        </message>
        <message>
            <source>暂停</source>
            <translation>Pause</translation>
        </message>
        <message>
            <source>恢复</source>
            <translation>Resume</translation>
        </message>
        <message>
            <source>解压中</source>
            <translation>Unpack</translation>
        </message>
        <message>
            <source>安装中</source>
            <translation>Install</translation>
        </message>
    </context>
    <context>
        <name>WinePrefixJob</name>
        <message>
            <source>正在准备 Wine 运行环境，仅首次需要…</source>
            <translation>Setting up Wine, needed only the first time…</translation>
        </message>
    </context>
    <context>
        <name>LibraryScan</name>
        <message>
            <source>文件夹中没有游戏文件，扫描时跳过：%1</source>
            <translation>No game file in the folder; the scan skips it: %1</translation>
        </message>
    </context>
    <context>
        <name>DownloadFolder</name>
        <message>
            <source>下载路径无法使用，请重新设置</source>
            <translation>The download folder cannot be used, please choose another</translation>
        </message>
        <message>
            <source>下载目录 %1 不在了（其磁盘未连接，或目录已被移走），库中的游戏在其中。请接回磁盘或移回目录，或在设置中另选下载目录</source>
            <translation>The download folder %1 is missing (its drive is not connected, or the folder was moved), and games of the library are in it. Connect the drive or move the folder back, or choose another download folder in the settings</translation>
        </message>
    </context>
    <context>
        <name>Config</name>
        <message>
            <source>设置无法保存，重启后本次的更改可能丢失：%1</source>
            <translation>The settings cannot be saved; this session's changes may be lost after a restart: %1</translation>
        </message>
    </context>
</TS>
