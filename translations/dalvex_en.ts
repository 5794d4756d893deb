<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CDalvexDlg</name>
    <message>
        <source>单位: </source>
        <translation>Unit: </translation>
    </message>
    <message>
        <source>语言选择未能保存: %1</source>
        <translation>Language choice not saved: %1</translation>
    </message>
    <message>
        <source>搜索模块...</source>
        <translation>Search modules...</translation>
    </message>
    <message>
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
</context>
<context>
    <name>CSearchDlg</name>
    <message>
        <source>Node</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>%1 秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1 分 %2 秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>搜索模块</source>
        <translation>Search modules</translation>
    </message>
    <message>
        <source>搜索模块 - %1</source>
        <translation>Search modules - %1</translation>
    </message>
    <message>
        <source>搜索范围</source>
        <translation>Search range</translation>
    </message>
    <message>
        <source>地址从</source>
        <translation>Addresses from</translation>
    </message>
    <message>
        <source>到</source>
        <translation>to</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>校验位</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>开始搜索</source>
        <translation>Start search</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>采用所选模块</source>
        <translation>Use selected module</translation>
    </message>
    <message>
        <source>监视全部</source>
        <translation>Monitor all</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>请先在主窗口&quot;选择端口&quot;中选择或输入串口</source>
        <translation>First choose or type a serial port in the main window (&quot;Port&quot;)</translation>
    </message>
    <message>
        <source>正在尝试: %1, 地址 %2</source>
        <translation>Trying: %1, address %2</translation>
    </message>
    <message>
        <source>已找到 %1 个模块, 剩余约 %2</source>
        <translation>%1 module(s) found, about %2 left</translation>
    </message>
</context>
<context>
    <name>CThreadCom</name>
    <message>
        <source>串口句柄无效</source>
        <translation>The serial port is not open</translation>
    </message>
    <message>
        <source>串口发送数据错误</source>
        <translation>Error writing to the serial port</translation>
    </message>
    <message>
        <source>串口发送超时,请检查串口设备</source>
        <translation>Writing to the serial port timed out, check the serial device</translation>
    </message>
    <message>
        <source>获取串口状态错误!</source>
        <translation>Cannot read the serial port settings!</translation>
    </message>
</context>
<context>
    <name>CTrendPlot</name>
    <message>
        <source>暂无数据</source>
        <translation>No data yet</translation>
    </message>
    <message>
        <source>无数据</source>
        <translation>No data</translation>
    </message>
    <message>
        <source>通信失败</source>
        <translation>No reply</translation>
    </message>
</context>
<context>
    <name>CWaveformDlg</name>
    <message>
        <source>导出图片</source>
        <translation>Export image</translation>
    </message>
    <message>
        <source>PNG 图片 (*.png)</source>
        <translation>PNG images (*.png)</translation>
    </message>
    <message>
        <source>导出图片失败</source>
        <translation>Exporting the image failed</translation>
    </message>
    <message>
        <source>导出CSV</source>
        <translation>Export CSV</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>导出CSV失败</source>
        <translation>Exporting the CSV file failed</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>无法记录</source>
        <translation>Cannot record</translation>
    </message>
    <message>
        <source>波形显示</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>时间范围:</source>
        <translation>Time range:</translation>
    </message>
    <message>
        <source>最近1分钟</source>
        <translation>Last minute</translation>
    </message>
    <message>
        <source>最近10分钟</source>
        <translation>Last 10 minutes</translation>
    </message>
    <message>
        <source>最近1小时</source>
        <translation>Last hour</translation>
    </message>
    <message>
        <source>全部</source>
        <translation>All</translation>
    </message>
    <message>
        <source>继续</source>
        <translation>Resume</translation>
    </message>
    <message>
        <source>暂停</source>
        <translation>Pause</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channels</translation>
    </message>
    <message>
        <source>记录出错，已停止: %1</source>
        <translation>Recording failed and stopped: %1</translation>
    </message>
    <message>
        <source>PNG 编码失败</source>
        <translation>PNG encoding failed</translation>
    </message>
    <message>
        <source>正在记录: %1</source>
        <translation>Recording: %1</translation>
    </message>
    <message>
        <source>记录已停止: %1</source>
        <translation>Recording stopped: %1</translation>
    </message>
</context>
<context>
    <name>ConfigCheck</name>
    <message>
        <source>Node</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>配置帧已发送; M1和M2均为ASCII模式,无法用RTU验证</source>
        <translation>Configuration sent; M1 and M2 are both in ASCII mode, so it cannot be checked over RTU</translation>
    </message>
    <message>
        <source>配置帧已发送, 但模块未在新设置下应答: 模块仍在原设置下应答 (地址 %1, %2)</source>
        <translation>Configuration sent, but the module does not answer at the new settings: it still answers at the old ones (address %1, %2)</translation>
    </message>
    <message>
        <source>配置成功: 模块在地址 %1 应答 (%2, %3)</source>
        <translation>Module configured: it answers at address %1 (%2, %3)</translation>
    </message>
    <message>
        <source>配置帧已发送, 但模块未在新设置下应答: 模块在原设置下也无应答,请检查接线或搜索模块</source>
        <translation>Configuration sent, but the module answers neither at the new settings nor at the old ones: check the wiring or search for the module</translation>
    </message>
    <message>
        <source>配置验证已取消</source>
        <translation>Configuration check cancelled</translation>
    </message>
</context>
<context>
    <name>DialogTemplates</name>
    <message>
        <source>Node</source>
        <translation>None</translation>
    </message>
    <message>
        <source>Even</source>
        <translation>Even</translation>
    </message>
    <message>
        <source>Odd</source>
        <translation>Odd</translation>
    </message>
    <message>
        <source>串口设置</source>
        <translation>Serial port</translation>
    </message>
    <message>
        <source>选择端口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>波特率</source>
        <translation>Baud rate</translation>
    </message>
    <message>
        <source>校验位</source>
        <translation>Parity</translation>
    </message>
    <message>
        <source>模块设置</source>
        <translation>Module settings</translation>
    </message>
    <message>
        <source>模块地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>M1模式</source>
        <translation>M1 mode</translation>
    </message>
    <message>
        <source>M1波特率</source>
        <translation>M1 baud</translation>
    </message>
    <message>
        <source>M1校验位</source>
        <translation>M1 parity</translation>
    </message>
    <message>
        <source>类型选择</source>
        <translation>Module type</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>查询从机</source>
        <translation>Query</translation>
    </message>
    <message>
        <source>关于</source>
        <translation>About</translation>
    </message>
    <message>
        <source>清除数据</source>
        <translation>Clear data</translation>
    </message>
    <message>
        <source>发送数据区</source>
        <translation>Sent data</translation>
    </message>
    <message>
        <source>接收数据区</source>
        <translation>Received data</translation>
    </message>
    <message>
        <source>波形显示</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>模拟量显示</source>
        <translation>Analog inputs</translation>
    </message>
    <message>
        <source>轮询</source>
        <translation>Polling</translation>
    </message>
    <message>
        <source>搜索模块</source>
        <translation>Search modules</translation>
    </message>
    <message>
        <source>单位:  mA</source>
        <translation>Unit: mA</translation>
    </message>
    <message>
        <source>配置从机</source>
        <translation>Configure</translation>
    </message>
    <message>
        <source>M2模式</source>
        <translation>M2 mode</translation>
    </message>
    <message>
        <source>M2波特率</source>
        <translation>M2 baud</translation>
    </message>
    <message>
        <source>M2校验位</source>
        <translation>M2 parity</translation>
    </message>
    <message>
        <source>本机地址</source>
        <translation>New address</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>淘宝网址：</source>
        <translation>Taobao shop:</translation>
    </message>
    <message>
        <source>关于 %1</source>
        <translation>About %1</translation>
    </message>
    <message>
        <source>关于 %1(&amp;A)...</source>
        <translation>&amp;About %1...</translation>
    </message>
    <message>
        <source>淘宝网址：%1</source>
        <translation>Taobao shop: %1</translation>
    </message>
    <message>
        <source>公司网站：%1</source>
        <translation>Website: %1</translation>
    </message>
    <message>
        <source>最小化(&amp;N)</source>
        <translation>Mi&amp;nimize</translation>
    </message>
    <message>
        <source>关闭(&amp;C)</source>
        <translation>&amp;Close</translation>
    </message>
</context>
<context>
    <name>LanguageMenu</name>
    <message>
        <source>跟随系统</source>
        <translation>Follow the system</translation>
    </message>
</context>
<context>
    <name>SearchSession</name>
    <message>
        <source>无法启动串口线程,未开始搜索</source>
        <translation>Cannot start the serial thread; the search did not start</translation>
    </message>
    <message>
        <source>没有可搜索的设置: 请至少选择一个波特率和一个校验位,并检查地址范围</source>
        <translation>Nothing to search: choose at least one baud rate and one parity, and check the address range</translation>
    </message>
    <message>
        <source>没有权限打开串口%1：请把当前用户加入串口所属的组(通常是 dialout)后重新登录</source>
        <translation>No permission to open serial port %1: add your user to the port&apos;s group (usually dialout) and log in again</translation>
    </message>
    <message>
        <source>,请重新配置串口!</source>
        <translation>, check the port settings!</translation>
    </message>
    <message>
        <source>搜索完成: 找到 %1 个模块</source>
        <translation>Search done: %1 module(s) found</translation>
    </message>
    <message>
        <source>%1 (串口%2),搜索已停止</source>
        <translation>%1 (port %2), search stopped</translation>
    </message>
    <message>
        <source>找到模块</source>
        <translation>Module found</translation>
    </message>
    <message>
        <source>串口%1已断开,搜索已停止: 请检查串口设备和连接线</source>
        <translation>Serial port %1 disconnected, search stopped: check the serial device and the cable</translation>
    </message>
    <message>
        <source>搜索已取消</source>
        <translation>Search cancelled</translation>
    </message>
</context>
<context>
    <name>modbusRTU</name>
    <message>
        <source>打包成功!</source>
        <translation>Frame built!</translation>
    </message>
    <message>
        <source>缓冲区无效!</source>
        <translation>Invalid buffer!</translation>
    </message>
    <message>
        <source>一次写入寄存器数量过多!</source>
        <translation>Too many registers for one write!</translation>
    </message>
    <message>
        <source>写入成功!</source>
        <translation>Written!</translation>
    </message>
    <message>
        <source>CRC校验错误</source>
        <translation>CRC error</translation>
    </message>
    <message>
        <source>返回的从机地址错误!</source>
        <translation>Reply from the wrong address!</translation>
    </message>
    <message>
        <source>返回寄存器地址错误!</source>
        <translation>Reply names the wrong register!</translation>
    </message>
    <message>
        <source>返回功能码错误!</source>
        <translation>Reply has the wrong function code!</translation>
    </message>
    <message>
        <source>返回数据长度过短!</source>
        <translation>Reply too short!</translation>
    </message>
    <message>
        <source>数据写入错误,没有写入成功!</source>
        <translation>Write failed: the value was not written!</translation>
    </message>
    <message>
        <source>数据写入错误,返回的寄存器数量不一致!</source>
        <translation>Write failed: the reply gives another register count!</translation>
    </message>
    <message>
        <source>返回异常码1!</source>
        <translation>Exception code 1 (illegal function)!</translation>
    </message>
    <message>
        <source>返回异常码2!</source>
        <translation>Exception code 2 (illegal data address)!</translation>
    </message>
    <message>
        <source>返回异常码3!</source>
        <translation>Exception code 3 (illegal data value)!</translation>
    </message>
    <message>
        <source>返回异常码4!</source>
        <translation>Exception code 4 (device failure)!</translation>
    </message>
    <message>
        <source>返回异常码5!</source>
        <translation>Exception code 5 (acknowledge)!</translation>
    </message>
    <message>
        <source>返回异常码6!</source>
        <translation>Exception code 6 (device busy)!</translation>
    </message>
    <message>
        <source>返回未知异常码!</source>
        <translation>Unknown exception code!</translation>
    </message>
</context>
</TS>
