<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>CChannelMapDlg</name>
    <message>
        <source>通道表 - %1</source>
        <translation>Channel map - %1</translation>
    </message>
    <message>
        <source>%1: 每个通道的位号、信号、量程 (信号两端对应的工程值)、单位和报警值。不选信号也不填位号的通道显示原始值。</source>
        <translation>%1: each channel&apos;s tag, signal, range (the engineering values at the signal&apos;s ends), unit and alarm limits. A channel with neither a signal nor a tag shows its raw value.</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>位号</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>信号</source>
        <translation>Signal</translation>
    </message>
    <message>
        <source>下限</source>
        <translation>Low</translation>
    </message>
    <message>
        <source>上限</source>
        <translation>High</translation>
    </message>
    <message>
        <source>单位</source>
        <translation>Unit</translation>
    </message>
    <message>
        <source>低报警</source>
        <translation>Low alarm</translation>
    </message>
    <message>
        <source>高报警</source>
        <translation>High alarm</translation>
    </message>
    <message>
        <source>通道表</source>
        <translation>Channel map</translation>
    </message>
    <message>
        <source>AI%1 的信号</source>
        <translation>Signal of AI%1</translation>
    </message>
    <message>
        <source>AI%1: %2</source>
        <translation>AI%1: %2</translation>
    </message>
</context>
<context>
    <name>CCommissionDlg</name>
    <message>
        <source>逐个编址</source>
        <translation>Commission modules</translation>
    </message>
    <message>
        <source>首个地址(&amp;F):</source>
        <translation>&amp;First address:</translation>
    </message>
    <message>
        <source>模块数(&amp;N):</source>
        <translation>&amp;Number of modules:</translation>
    </message>
    <message>
        <source>不限</source>
        <translation>No limit</translation>
    </message>
    <message>
        <source>类型(&amp;T):</source>
        <translation>&amp;Type:</translation>
    </message>
    <message>
        <source>开始(&amp;S)</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>停止(&amp;P)</source>
        <translation>Sto&amp;p</translation>
    </message>
    <message>
        <source>导出(&amp;E)...</source>
        <translation>&amp;Export...</translation>
    </message>
    <message>
        <source>打印标签(&amp;R)...</source>
        <translation>P&amp;rint labels...</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>时间</source>
        <translation>Time</translation>
    </message>
    <message>
        <source>结果</source>
        <translation>Result</translation>
    </message>
    <message>
        <source>连接一个出厂设置的模块, 然后按&quot;开始&quot;</source>
        <translation>Connect a module with its factory settings, then press &quot;Start&quot;</translation>
    </message>
    <message>
        <source>请先在主窗口&quot;选择端口&quot;中选择或输入串口</source>
        <translation>First choose or type a serial port in the main window (&quot;Port&quot;)</translation>
    </message>
    <message>
        <source>M1和M2均为ASCII模式时无法验证模块: 请至少把一个端口设为RTU</source>
        <translation>With M1 and M2 both in ASCII mode no module can be verified: set at least one port to RTU</translation>
    </message>
    <message>
        <source>已验证</source>
        <translation>Verified</translation>
    </message>
    <message>
        <source>失败: %1</source>
        <translation>Failed: %1</translation>
    </message>
    <message>
        <source>无法写入 %1: %2</source>
        <translation>Cannot write %1: %2</translation>
    </message>
    <message>
        <source>导出列表</source>
        <translation>Export the list</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv)</source>
        <translation>CSV files (*.csv)</translation>
    </message>
    <message>
        <source>列表已导出到 %1</source>
        <translation>List exported to %1</translation>
    </message>
    <message>
        <source>打印标签</source>
        <translation>Print labels</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message numerus="yes">
        <source>继续上次的列表 (%n 个模块, %1 个已验证)(&amp;L)</source>
        <translation>
            <numerusform>Continue the last &amp;list (%n module, %1 verified)</numerusform>
            <numerusform>Continue the last &amp;list (%n modules, %1 verified)</numerusform>
        </translation>
    </message>
    <message>
        <source>编址的模块</source>
        <translation>Commissioned modules</translation>
    </message>
    <message numerus="yes">
        <source>已验证 %1/%n 个模块</source>
        <translation>
            <numerusform>%1 of %n module verified</numerusform>
            <numerusform>%1 of %n modules verified</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已验证 %n 个模块</source>
        <translation>
            <numerusform>%n module verified</numerusform>
            <numerusform>%n modules verified</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source> (本次已验证 %n 个模块)</source>
        <translation>
            <numerusform> (%n module verified in this run)</numerusform>
            <numerusform> (%n modules verified in this run)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已把 %n 个标签写入 %1</source>
        <translation>
            <numerusform>%n label written to %1</numerusform>
            <numerusform>%n labels written to %1</numerusform>
        </translation>
    </message>
    <message>
        <source>确认无误请再按&quot;开始&quot;</source>
        <translation>If that is what you want, press &quot;Start&quot; again</translation>
    </message>
    <message>
        <source>线路名称(&amp;M):</source>
        <translation>Line na&amp;me:</translation>
    </message>
</context>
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
        <source>关闭串口</source>
        <translation>Close port</translation>
    </message>
    <message>
        <source>打开串口</source>
        <translation>Open port</translation>
    </message>
    <message>
        <source>查询从机数据···</source>
        <translation>Querying the module...</translation>
    </message>
    <message>
        <source>解析数据出错···</source>
        <translation>Reply not understood...</translation>
    </message>
    <message>
        <source>检查串口是否打开</source>
        <translation>Open the serial port first</translation>
    </message>
    <message>
        <source>本机地址</source>
        <translation>New address</translation>
    </message>
    <message>
        <source>M1模式</source>
        <translation>M1 mode</translation>
    </message>
    <message>
        <source>M1校验位</source>
        <translation>M1 parity</translation>
    </message>
    <message>
        <source>M1波特率</source>
        <translation>M1 baud</translation>
    </message>
    <message>
        <source>M2模式</source>
        <translation>M2 mode</translation>
    </message>
    <message>
        <source>M2校验位</source>
        <translation>M2 parity</translation>
    </message>
    <message>
        <source>M2波特率</source>
        <translation>M2 baud</translation>
    </message>
    <message>
        <source>关闭串口%1成功</source>
        <translation>Closed serial port %1</translation>
    </message>
    <message>
        <source>请选择或输入串口名称</source>
        <translation>Choose or type a serial port name</translation>
    </message>
    <message>
        <source>波特率 没有有效的选择,请从列表中选择</source>
        <translation>Baud rate: no valid choice, pick one from the list</translation>
    </message>
    <message>
        <source>校验位 没有有效的选择,请从列表中选择</source>
        <translation>Parity: no valid choice, pick one from the list</translation>
    </message>
    <message>
        <source>打开串口%1成功</source>
        <translation>Opened serial port %1</translation>
    </message>
    <message>
        <source>从机无应答 (地址 %1, %2 %3)</source>
        <translation>No reply from module (address %1, %2 %3)</translation>
    </message>
    <message>
        <source> 没有有效的选择,未发送配置</source>
        <translation>: no valid choice, configuration not sent</translation>
    </message>
    <message>
        <source>M1和M2</source>
        <translation>M1 and M2</translation>
    </message>
    <message>
        <source>%1将设为ASCII模式: 模块在该端口不再以RTU应答,电脑若接在该端口,之后将无法读取模块。仍要发送配置?</source>
        <translation>%1 will be set to ASCII mode: the module no longer answers in RTU there, so if the PC is connected to that port, it cannot read the module afterwards. Send the configuration anyway?</translation>
    </message>
    <message>
        <source>未发送配置</source>
        <translation>Configuration not sent</translation>
    </message>
    <message>
        <source>
切换到该设置 (波特率, 校验位, 模块地址)?</source>
        <translation>
Switch to these settings (baud rate, parity, address)?</translation>
    </message>
    <message>
        <source>, 已切换到该设置</source>
        <translation>, switched to these settings</translation>
    </message>
    <message>
        <source>串口正由搜索模块、配置验证、多模块监视或逐个编址使用,请稍候或先停止</source>
        <translation>The serial port is in use by the module search, the configuration check, the module monitor or module commissioning: wait, or stop it first</translation>
    </message>
    <message>
        <source>正在搜索模块...</source>
        <translation>Searching for modules...</translation>
    </message>
    <message>
        <source>发送数据=</source>
        <translation>Sent=</translation>
    </message>
    <message>
        <source>配置帧已发送, 正在检查...</source>
        <translation>Configuration frame sent, checking...</translation>
    </message>
    <message>
        <source>搜索模块(&amp;S)...</source>
        <translation>&amp;Search modules...</translation>
    </message>
    <message>
        <source>多模块监视(&amp;M)...</source>
        <translation>&amp;Module monitor...</translation>
    </message>
    <message>
        <source>状态信息</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>配置帧不是Modbus请求, 不能经Modbus TCP网关发送, 未发送: 请用 tcp:// (RTU over TCP) 或串口连接模块再配置</source>
        <translation>The configuration frame is no Modbus request and cannot pass a Modbus TCP gateway; nothing was sent. Configure the module over tcp:// (RTU over TCP) or a serial port</translation>
    </message>
    <message>
        <source>已断开与%1的连接</source>
        <translation>Disconnected from %1</translation>
    </message>
    <message>
        <source>已连接%1</source>
        <translation>Connected to %1</translation>
    </message>
    <message>
        <source>
仍要发送配置?</source>
        <translation>
Send the configuration anyway?</translation>
    </message>
    <message>
        <source>正在检查线路上有哪些模块...</source>
        <translation>Checking which modules are on the line...</translation>
    </message>
    <message>
        <source>配置从机</source>
        <translation>Configure</translation>
    </message>
    <message>
        <source>正在检查线路上有哪些模块: 配置帧会被所有模块接收</source>
        <translation>Checking which modules are on the line: every module that hears the configuration frame takes it</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>全部配置</source>
        <translation>Configure all</translation>
    </message>
    <message>
        <source>仍要发送</source>
        <translation>Send anyway</translation>
    </message>
    <message>
        <source>不再检查</source>
        <translation>Don&apos;t check again</translation>
    </message>
    <message>
        <source>未发送配置: %1</source>
        <translation>Configuration not sent: %1</translation>
    </message>
    <message>
        <source>逐个编址(&amp;D)...</source>
        <translation>Commission mo&amp;dules...</translation>
    </message>
    <message>
        <source>检查进度</source>
        <translation>Line check progress</translation>
    </message>
    <message>
        <source>回路校验(&amp;K)...</source>
        <translation>Loop chec&amp;k...</translation>
    </message>
</context>
<context>
    <name>CDialogEx</name>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
</context>
<context>
    <name>CLoopCheckDlg</name>
    <message>
        <source>回路校验</source>
        <translation>Loop check</translation>
    </message>
    <message>
        <source>地址(&amp;A):</source>
        <translation>&amp;Address:</translation>
    </message>
    <message>
        <source>类型(&amp;T):</source>
        <translation>&amp;Type:</translation>
    </message>
    <message>
        <source>通道表(&amp;C):</source>
        <translation>&amp;Channel map:</translation>
    </message>
    <message>
        <source>浏览(&amp;B)...</source>
        <translation>&amp;Browse...</translation>
    </message>
    <message>
        <source>允差 % 量程(&amp;O):</source>
        <translation>T&amp;olerance, % of span:</translation>
    </message>
    <message>
        <source>稳定时间 秒(&amp;E):</source>
        <translation>S&amp;ettle, s:</translation>
    </message>
    <message>
        <source>超时 秒(&amp;I):</source>
        <translation>T&amp;imeout, s:</translation>
    </message>
    <message>
        <source>校验人(&amp;N):</source>
        <translation>Tech&amp;nician:</translation>
    </message>
    <message>
        <source>校验仪编号(&amp;V):</source>
        <translation>Calibrator I&amp;D:</translation>
    </message>
    <message>
        <source>通道(&amp;H):</source>
        <translation>C&amp;hannels:</translation>
    </message>
    <message>
        <source>稳定度</source>
        <translation>Steadiness</translation>
    </message>
    <message>
        <source>当前校验点</source>
        <translation>Current point</translation>
    </message>
    <message>
        <source>当前读数</source>
        <translation>Current reading</translation>
    </message>
    <message>
        <source>校验结果</source>
        <translation>Captures</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>开始(&amp;S)</source>
        <translation>&amp;Start</translation>
    </message>
    <message>
        <source>停止(&amp;P)</source>
        <translation>Sto&amp;p</translation>
    </message>
    <message>
        <source>取当前读数(&amp;K)</source>
        <translation>Ta&amp;ke reading</translation>
    </message>
    <message>
        <source>跳过(&amp;J)</source>
        <translation>Skip (&amp;J)</translation>
    </message>
    <message>
        <source>重复(&amp;R)</source>
        <translation>&amp;Repeat</translation>
    </message>
    <message>
        <source>生成报告(&amp;G)...</source>
        <translation>&amp;Generate report...</translation>
    </message>
    <message>
        <source>通道</source>
        <translation>Channel</translation>
    </message>
    <message>
        <source>位号</source>
        <translation>Tag</translation>
    </message>
    <message>
        <source>点 %</source>
        <translation>Point %</translation>
    </message>
    <message>
        <source>期望</source>
        <translation>Expected</translation>
    </message>
    <message>
        <source>实测</source>
        <translation>Measured</translation>
    </message>
    <message>
        <source>工程值</source>
        <translation>Value</translation>
    </message>
    <message>
        <source>误差 % 量程</source>
        <translation>Error % of span</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source>选择通道表, 然后按&quot;开始&quot;</source>
        <translation>Choose the channel map, then press &quot;Start&quot;</translation>
    </message>
    <message>
        <source>通道表中没有地址 %1 的通道</source>
        <translation>The channel map has no channel at address %1</translation>
    </message>
    <message>
        <source>无法校验</source>
        <translation>cannot be checked</translation>
    </message>
    <message>
        <source>请先在主窗口&quot;选择端口&quot;中选择或输入串口</source>
        <translation>First choose or type a serial port in the main window (&quot;Port&quot;)</translation>
    </message>
    <message>
        <source>没有可校验的通道: 请选择通道表并勾选通道</source>
        <translation>No channel to check: choose the channel map and tick the channels</translation>
    </message>
    <message>
        <source>回路校验进行中</source>
        <translation>Loop check under way</translation>
    </message>
    <message>
        <source>尚无稳定读数: 请等读数稳定后再取</source>
        <translation>No steady reading yet: take it once the reading holds still</translation>
    </message>
    <message>
        <source>校验结束</source>
        <translation>Check over</translation>
    </message>
    <message>
        <source>读数: %1 %2</source>
        <translation>Reading: %1 %2</translation>
    </message>
    <message>
        <source>读数: —</source>
        <translation>Reading: —</translation>
    </message>
    <message>
        <source>还没有校验结果</source>
        <translation>No captures yet</translation>
    </message>
    <message>
        <source>选择通道表</source>
        <translation>Choose the channel map</translation>
    </message>
    <message>
        <source>CSV 文件 (*.csv);;所有文件 (*)</source>
        <translation>CSV files (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>生成报告</source>
        <translation>Generate report</translation>
    </message>
    <message>
        <source>PDF 文件 (*.pdf)</source>
        <translation>PDF files (*.pdf)</translation>
    </message>
    <message>
        <source>报告已写入 %1</source>
        <translation>Report written to %1</translation>
    </message>
</context>
<context>
    <name>CMonitorDlg</name>
    <message>
        <source>已停止轮询</source>
        <translation>Polling stopped</translation>
    </message>
    <message>
        <source>地址 %1</source>
        <translation>Address %1</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>串口</source>
        <translation>Port</translation>
    </message>
    <message>
        <source>如 ttyUSB0</source>
        <translation>e.g. ttyUSB0</translation>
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
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>名称</source>
        <translation>Name</translation>
    </message>
    <message>
        <source>如 柜A-1</source>
        <translation>e.g. Cabinet A-1</translation>
    </message>
    <message>
        <source>添加</source>
        <translation>Add</translation>
    </message>
    <message>
        <source>删除所选</source>
        <translation>Remove selected</translation>
    </message>
    <message>
        <source>导入列表…</source>
        <translation>Import list…</translation>
    </message>
    <message>
        <source>导出列表…</source>
        <translation>Export list…</translation>
    </message>
    <message>
        <source>清零</source>
        <translation>Reset</translation>
    </message>
    <message>
        <source>趋势</source>
        <translation>Trend</translation>
    </message>
    <message>
        <source>; 已忽略该文件, 列表为空</source>
        <translation>; the file was ignored, the list is empty</translation>
    </message>
    <message>
        <source>停止记录</source>
        <translation>Stop recording</translation>
    </message>
    <message>
        <source>开始记录</source>
        <translation>Start recording</translation>
    </message>
    <message>
        <source>最后正常读数</source>
        <translation>Last good reading</translation>
    </message>
    <message>
        <source>状态</source>
        <translation>State</translation>
    </message>
    <message>
        <source>通讯统计</source>
        <translation>Communication</translation>
    </message>
    <message>
        <source>多模块监视</source>
        <translation>Module monitor</translation>
    </message>
    <message>
        <source>多模块监视 - %1</source>
        <translation>Module monitor - %1</translation>
    </message>
    <message>
        <source>请先添加要监视的模块: 地址、类型和名称</source>
        <translation>First add the modules to watch: address, type and name</translation>
    </message>
    <message>
        <source>请输入串口名称, 例如 ttyUSB0</source>
        <translation>Type a serial port name, e.g. ttyUSB0</translation>
    </message>
    <message>
        <source>正在轮询 %1 (%2 %3)</source>
        <translation>Polling %1 (%2 %3)</translation>
    </message>
    <message>
        <source>停止轮询</source>
        <translation>Stop polling</translation>
    </message>
    <message>
        <source>开始轮询</source>
        <translation>Start polling</translation>
    </message>
    <message>
        <source>记录出错, 已停止: %1 (请检查磁盘空间和文件权限)</source>
        <translation>Recording failed and stopped: %1 (check the disk space and the file permissions)</translation>
    </message>
    <message>
        <source>已添加地址 %1</source>
        <translation>Added address %1</translation>
    </message>
    <message>
        <source>请先在表中选择要删除的模块</source>
        <translation>First select the modules to remove in the table</translation>
    </message>
    <message>
        <source>; 无法读取的原文件已改名为 %1</source>
        <translation>; the unreadable old file was renamed to %1</translation>
    </message>
    <message>
        <source>模块列表已保存到 %1</source>
        <translation>Module list saved to %1</translation>
    </message>
    <message>
        <source>找不到文件 %1</source>
        <translation>File %1 not found</translation>
    </message>
    <message>
        <source>导入失败, 列表未改变: %1</source>
        <translation>Import failed, the list is unchanged: %1</translation>
    </message>
    <message>
        <source>导入模块列表</source>
        <translation>Import module list</translation>
    </message>
    <message>
        <source>模块列表 (*.conf *.txt);;所有文件 (*)</source>
        <translation>Module lists (*.conf *.txt);;All files (*)</translation>
    </message>
    <message>
        <source>导出模块列表</source>
        <translation>Export module list</translation>
    </message>
    <message>
        <source>模块列表 (*.conf *.txt)</source>
        <translation>Module lists (*.conf *.txt)</translation>
    </message>
    <message>
        <source>模块列表已导出到 %1</source>
        <translation>Module list exported to %1</translation>
    </message>
    <message>
        <source>导出失败: %1</source>
        <translation>Export failed: %1</translation>
    </message>
    <message>
        <source>无法开始记录: %1</source>
        <translation>Cannot start recording: %1</translation>
    </message>
    <message>
        <source>正在记录: %1</source>
        <translation>Recording: %1</translation>
    </message>
    <message>
        <source>未轮询</source>
        <translation>Not polled</translation>
    </message>
    <message>
        <source>线路: </source>
        <translation>Line: </translation>
    </message>
    <message>
        <source>没有要监视的模块: 请在下面输入地址、类型和名称后点&quot;添加&quot;</source>
        <translation>No modules to watch: enter address, type and name below and press &quot;Add&quot;</translation>
    </message>
    <message>
        <source>, 周期延长到 %1 s (线路读不完 1 s 一轮)</source>
        <translation>, period stretched to %1 s (the line cannot read them all in 1 s)</translation>
    </message>
    <message>
        <source>, 周期 1 s</source>
        <translation>, period 1 s</translation>
    </message>
    <message>
        <source>; 实测周期 %1 s</source>
        <translation>; measured period %1 s</translation>
    </message>
    <message>
        <source>监视的模块</source>
        <translation>Watched modules</translation>
    </message>
    <message>
        <source>地址 %1 的类型</source>
        <translation>Type of address %1</translation>
    </message>
    <message>
        <source>波特率或校验位没有有效的选择,请从列表中选择</source>
        <translation>Baud rate or parity: no valid choice, pick one from the list</translation>
    </message>
    <message>
        <source>回路校验(&amp;K)...</source>
        <translation>Loop chec&amp;k...</translation>
    </message>
    <message>
        <source>通道表…</source>
        <translation>Channel map…</translation>
    </message>
    <message>
        <source>导入通道表…</source>
        <translation>Import channel map…</translation>
    </message>
    <message>
        <source>导出通道表…</source>
        <translation>Export channel map…</translation>
    </message>
    <message>
        <source>; 通道显示原始值</source>
        <translation>; the channels show raw values</translation>
    </message>
    <message>
        <source>地址 %1 改为 %2: %3 的信号与新类型的单位不符, 已从通道表删除</source>
        <translation>Address %1 is now %2: the signals of %3 do not fit the new type&apos;s units and were removed from the channel map</translation>
    </message>
    <message>
        <source>导入失败, 通道表未改变: %1</source>
        <translation>Import failed, the channel map is unchanged: %1</translation>
    </message>
    <message>
        <source>已导入 %1 个通道: %2</source>
        <translation>Imported %1 channel(s): %2</translation>
    </message>
    <message>
        <source>地址 %1 的通道表已保存到 %2</source>
        <translation>Channel map of address %1 saved to %2</translation>
    </message>
    <message>
        <source>请先在表中选择一个模块, 再编辑它的通道表</source>
        <translation>First select a module in the table, then edit its channel map</translation>
    </message>
    <message>
        <source>导入通道表</source>
        <translation>Import channel map</translation>
    </message>
    <message>
        <source>通道表 (*.csv);;所有文件 (*)</source>
        <translation>Channel maps (*.csv);;All files (*)</translation>
    </message>
    <message>
        <source>导出通道表</source>
        <translation>Export channel map</translation>
    </message>
    <message>
        <source>通道表 (*.csv)</source>
        <translation>Channel maps (*.csv)</translation>
    </message>
    <message>
        <source>通道表已导出到 %1</source>
        <translation>Channel map exported to %1</translation>
    </message>
    <message>
        <source>原始值: %1</source>
        <translation>Raw value: %1</translation>
    </message>
    <message>
        <source>请求%1 正常%2 无应答%3 迟到%4 错误%5</source>
        <translation>Sent %1 OK %2 No reply %3 Late %4 Errors %5</translation>
    </message>
    <message>
        <source>应答时限 (ms)</source>
        <translation>Reply deadline (ms)</translation>
    </message>
    <message>
        <source>应答时限应为 10–60000 毫秒, 或留空使用线路的时限</source>
        <translation>The reply deadline must be 10–60000 ms, or empty for the line&apos;s</translation>
    </message>
    <message numerus="yes">
        <source>; 另有 %n 个模块的波特率或校验位不同, 未加入 (一条线路只用一种设置)</source>
        <translation>
            <numerusform>; %n more module with another baud rate or parity not added (one line has one setting)</numerusform>
            <numerusform>; %n more modules with another baud rate or parity not added (one line has one setting)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已删除 %n 个模块</source>
        <translation>
            <numerusform>Removed %n module</numerusform>
            <numerusform>Removed %n modules</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>已导入 %n 个模块: %1</source>
        <translation>
            <numerusform>Imported %n module: %1</numerusform>
            <numerusform>Imported %n modules: %1</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>记录已停止: %1 (%n 行)</source>
        <translation>
            <numerusform>Recording stopped: %1 (%n line)</numerusform>
            <numerusform>Recording stopped: %1 (%n lines)</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%1 bps: %n 个模块需 %2 s</source>
        <translation>
            <numerusform>%1 bps: %n module needs %2 s</numerusform>
            <numerusform>%1 bps: %n modules need %2 s</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CMonitorTrend</name>
    <message>
        <source>请选择模块</source>
        <translation>Choose a module</translation>
    </message>
    <message>
        <source>趋势图</source>
        <translation>Trend chart</translation>
    </message>
    <message>
        <source>%1: AI0-AI7 最近10分钟的读数 (%2), 灰色带为读取失败</source>
        <translation>%1: readings of AI0-AI7 over the last 10 minutes (%2); grey bands are failed reads</translation>
    </message>
</context>
<context>
    <name>CSearchDlg</name>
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
        <source>起始地址</source>
        <translation>First address</translation>
    </message>
    <message>
        <source>结束地址</source>
        <translation>Last address</translation>
    </message>
    <message>
        <source>波特率 %1</source>
        <translation>Baud rate %1</translation>
    </message>
    <message>
        <source>校验位 %1</source>
        <translation>Parity %1</translation>
    </message>
    <message>
        <source>搜索进度</source>
        <translation>Search progress</translation>
    </message>
    <message>
        <source>找到的模块</source>
        <translation>Modules found</translation>
    </message>
    <message>
        <source>类型</source>
        <translation>Type</translation>
    </message>
    <message>
        <source>%1 (假定)</source>
        <translation>%1 (assumed)</translation>
    </message>
    <message>
        <source>模块不报告类型: 假定为主窗口的类型, 可在此选择</source>
        <translation>Modules do not report their type: the main window&apos;s type is assumed; choose it here</translation>
    </message>
    <message>
        <source>地址 %1 的类型</source>
        <translation>Type of address %1</translation>
    </message>
    <message>
        <source>经网络网关: 波特率和校验位由网关决定, 只搜索地址</source>
        <translation>Through a network gateway: the gateway sets the baud rate and parity, only addresses are searched</translation>
    </message>
    <message>
        <source>有设备应答但拒绝读取 (异常码 %1)</source>
        <translation>A device answers but refuses the read (exception code %1)</translation>
    </message>
    <message numerus="yes">
        <source>已找到 %n 个模块, 剩余约 %1</source>
        <translation>
            <numerusform>%n module found, about %1 left</numerusform>
            <numerusform>%n modules found, about %1 left</numerusform>
        </translation>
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
        <source>数据已写入串口,但窗口不再接收串口消息</source>
        <translation>Data written to the serial port, but the window no longer takes the port&apos;s messages</translation>
    </message>
    <message>
        <source>此帧不是Modbus请求, 无法经Modbus TCP网关发送, 未发送</source>
        <translation>This frame is no Modbus request and cannot pass a Modbus TCP gateway; not sent</translation>
    </message>
    <message>
        <source>网络连接已断开</source>
        <translation>The network connection is closed</translation>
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
    <message>
        <source>趋势图</source>
        <translation>Trend chart</translation>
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
        <source>%1 的读数, %2, 单位 %3; 灰色带为通信失败</source>
        <translation>Readings of %1, %2, in %3; grey bands are failed replies</translation>
    </message>
    <message>
        <source>无通道</source>
        <translation>no channel</translation>
    </message>
    <message>
        <source>; 已暂停</source>
        <translation>; paused</translation>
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
    <name>ChannelMap</name>
    <message>
        <source>第%1行: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>引号后面还有文字, 应紧跟逗号</source>
        <translation>text after a closing quote; a comma should follow it</translation>
    </message>
    <message>
        <source>引号没有结束</source>
        <translation>a quote is never closed</translation>
    </message>
    <message>
        <source>通道应为 AI0 到 AI7</source>
        <translation>the channel should be AI0 to AI7</translation>
    </message>
    <message>
        <source>量程下限和上限应为两个不同的数</source>
        <translation>the range&apos;s low and high should be two different numbers</translation>
    </message>
    <message>
        <source>低报警值应小于高报警值</source>
        <translation>the low alarm should be below the high alarm</translation>
    </message>
    <message>
        <source>%1 是 %2 通道 (%3), 不能接 %4 信号</source>
        <translation>%1 is a %2 channel (%3) and cannot take a %4 signal</translation>
    </message>
    <message>
        <source>含有空字符, 不是 CSV 文本文件?</source>
        <translation>holds NUL characters; not a CSV text file?</translation>
    </message>
    <message>
        <source>不是 UTF-8 文本 (表格软件另存为时选 CSV UTF-8)</source>
        <translation>is not UTF-8 text (save it from the spreadsheet as CSV UTF-8)</translation>
    </message>
    <message>
        <source>文件是空的, 第一行应为表头 (address,channel,signal,...)</source>
        <translation>is empty; the first line should be the header (address,channel,signal,...)</translation>
    </message>
    <message>
        <source>表头中&quot;%1&quot;出现两次</source>
        <translation>the header names &quot;%1&quot; twice</translation>
    </message>
    <message>
        <source>表头缺少&quot;%1&quot;列 (应有 address,channel,signal)</source>
        <translation>the header has no &quot;%1&quot; column (address,channel,signal are needed)</translation>
    </message>
    <message>
        <source>字段比表头多 (含逗号的字段要加引号)</source>
        <translation>more fields than the header (quote fields that hold a comma)</translation>
    </message>
    <message>
        <source>地址&quot;%1&quot;无效, 应为 1 到 255 的整数</source>
        <translation>address &quot;%1&quot; is not valid; it should be a whole number from 1 to 255</translation>
    </message>
    <message>
        <source>通道&quot;%1&quot;无效, 应为 AI0 到 AI7 (或 0 到 7)</source>
        <translation>channel &quot;%1&quot; is not valid; it should be AI0 to AI7 (or 0 to 7)</translation>
    </message>
    <message>
        <source>信号&quot;%1&quot;无效, 应为 4-20mA、0-20mA、0-10V、0-5V、1-5V、2-10V、±10V、±5V 或 raw</source>
        <translation>signal &quot;%1&quot; is not valid; it should be 4-20mA, 0-20mA, 0-10V, 0-5V, 1-5V, 2-10V, ±10V, ±5V or raw</translation>
    </message>
    <message>
        <source>%1 信号需要量程 (low 和 high)</source>
        <translation>a %1 signal needs a range (low and high)</translation>
    </message>
    <message>
        <source>%1&quot;%2&quot;不是数字</source>
        <translation>%1 &quot;%2&quot; is not a number</translation>
    </message>
    <message>
        <source>地址 %1 的 %2 已在第%3行</source>
        <translation>%2 of address %1 is already on line %3</translation>
    </message>
    <message>
        <source>报警值应为数字</source>
        <translation>the alarm limits should be numbers</translation>
    </message>
</context>
<context>
    <name>ChannelMapFile</name>
    <message>
        <source>找不到通道表 %1</source>
        <translation>Channel map %1 not found</translation>
    </message>
    <message>
        <source>无法读取通道表 %1: %2</source>
        <translation>Cannot read the channel map %1: %2</translation>
    </message>
    <message>
        <source>通道表 %1 不是普通文件</source>
        <translation>Channel map %1 is not a regular file</translation>
    </message>
    <message>
        <source>通道表 %1 太大 (超过 %2 KiB), 不是通道表文件?</source>
        <translation>Channel map %1 is too large (over %2 KiB); not a channel map?</translation>
    </message>
    <message>
        <source>通道表 %1 %2</source>
        <translation>Channel map %1: %2</translation>
    </message>
    <message>
        <source>无法保存通道表 %1: %2</source>
        <translation>Cannot save the channel map %1: %2</translation>
    </message>
</context>
<context>
    <name>CommissionPlan</name>
    <message>
        <source>等待连接模块 (%1)...</source>
        <translation>Waiting for a module to be connected (%1)...</translation>
    </message>
    <message>
        <source>%1, 地址 %2</source>
        <translation>%1, address %2</translation>
    </message>
    <message>
        <source>配置无效,未发送配置</source>
        <translation>Invalid configuration, not sent</translation>
    </message>
    <message>
        <source>找到模块 (%1), 正在检查线路上是否只有它...</source>
        <translation>Module found (%1), checking that it is alone on the line...</translation>
    </message>
    <message>
        <source>模块未接受配置帧, 仍在原设置下应答: 请检查模块, 重新连接后再试</source>
        <translation>The module did not take the configuration frame and still answers at its old settings: check the module, reconnect it and try again</translation>
    </message>
    <message>
        <source>模块在新设置和原设置下均无应答 (是否已断开?): 请检查接线, 重新连接后再试</source>
        <translation>The module answers neither at its new nor at its old settings (disconnected?): check the wiring, reconnect it and try again</translation>
    </message>
    <message>
        <source>模块已断开。等待连接下一个模块...</source>
        <translation>Module disconnected. Waiting for the next module...</translation>
    </message>
    <message>
        <source>上一个模块还在线路上时又连接了一个模块 (%1): 已停止, 未发送配置。请一次只连接一个模块</source>
        <translation>Another module was connected while the last one is still on the line (%1): stopped, nothing sent. Connect one module at a time</translation>
    </message>
    <message>
        <source>%1 已停止, 未发送配置</source>
        <translation>%1 Stopped, nothing sent</translation>
    </message>
    <message>
        <source>%1 未发送配置, 等待连接模块...</source>
        <translation>%1 Nothing sent, waiting for a module...</translation>
    </message>
    <message>
        <source>从地址 %1 到 247 已没有空闲地址: 未发送配置</source>
        <translation>No free address left from %1 to 247: nothing sent</translation>
    </message>
    <message>
        <source>正在把模块 (%1) 设为地址 %2...</source>
        <translation>Setting the module (%1) to address %2...</translation>
    </message>
    <message>
        <source>正在验证地址 %1...</source>
        <translation>Verifying address %1...</translation>
    </message>
    <message>
        <source>请断开该模块, 连接下一个</source>
        <translation>Disconnect this module and connect the next one</translation>
    </message>
    <message>
        <source>地址 %1 已验证。%2</source>
        <translation>Address %1 verified. %2</translation>
    </message>
    <message>
        <source>发送配置前又有一个模块在 %1 应答: 已停止, 未发送配置。请一次只连接一个模块</source>
        <translation>Another module answered at %1 just before the frame: stopped, no configuration sent. Connect one module at a time</translation>
    </message>
    <message>
        <source>模块已断开, 未发送配置。等待连接模块...</source>
        <translation>The module was disconnected, no configuration sent. Waiting for a module...</translation>
    </message>
    <message>
        <source>模块已在M1上改为ASCII: 请在M2上验证</source>
        <translation>moved to ASCII on M1: verify on M2</translation>
    </message>
    <message>
        <source>模块已在M2上改为ASCII: 请在M1上验证</source>
        <translation>moved to ASCII on M2: verify on M1</translation>
    </message>
    <message>
        <source>两个模块取得了地址 %1: 请把两个都断开, 再逐个编址</source>
        <translation>two modules took address %1: disconnect both and address them one at a time</translation>
    </message>
    <message>
        <source>两个模块取得了此地址: 请把两个都断开, 再逐个编址</source>
        <translation>two modules took this address: disconnect both and address them one at a time</translation>
    </message>
    <message>
        <source>地址 %1 未验证: %2</source>
        <translation>Address %1 not verified: %2</translation>
    </message>
    <message>
        <source>地址 %1: 已发送, 未验证</source>
        <translation>Address %1: sent, not verified</translation>
    </message>
    <message>
        <source>M1将改为ASCII: 电脑接在M1上时, 配置后无法再读取模块, 只能在M2上验证</source>
        <translation>M1 is to become ASCII: a PC wired to M1 can no longer read the modules once configured; they can only be verified on M2</translation>
    </message>
    <message>
        <source>M2将改为ASCII: 电脑接在M2上时, 配置后无法再读取模块, 只能在M1上验证</source>
        <translation>M2 is to become ASCII: a PC wired to M2 can no longer read the modules once configured; they can only be verified on M1</translation>
    </message>
    <message numerus="yes">
        <source>已完成 %n 个模块</source>
        <translation>
            <numerusform>%n module done</numerusform>
            <numerusform>%n modules done</numerusform>
        </translation>
    </message>
    <message>
        <source>请断开最后一个模块 (地址 %1)</source>
        <translation>Disconnect the last module (address %1)</translation>
    </message>
    <message>
        <source>%1。%2</source>
        <translation>%1. %2</translation>
    </message>
    <message>
        <source>正在查看地址 %1 (已发送, 未验证) 的模块是否还在线路上...</source>
        <translation>Looking whether the module at address %1 (sent, not verified) is still on the line...</translation>
    </message>
    <message numerus="yes">
        <source>继续列表 %1: 已有 %n 个模块, 其中 %2 个已验证</source>
        <translation>
            <numerusform>Continuing the list %1: %n module so far, %2 of them verified</numerusform>
            <numerusform>Continuing the list %1: %n modules so far, %2 of them verified</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>CommissionSession</name>
    <message>
        <source>已停止</source>
        <translation>Stopped</translation>
    </message>
</context>
<context>
    <name>ConfigCheck</name>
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
    <message>
        <source>配置帧已发送: %1已按所选设为ASCII模式, 该端口不再以RTU应答; %2的新设置下无应答</source>
        <translation>Configuration frame sent: %1 is now in ASCII mode as chosen and no longer answers in RTU; no answer at the new settings of %2</translation>
    </message>
    <message>
        <source>线路检查已取消, 未发送配置</source>
        <translation>Line check cancelled, configuration not sent</translation>
    </message>
</context>
<context>
    <name>DalvexCli</name>
    <message>
        <source>%1: %2 的值 &quot;%3&quot; 无效, 允许: %4</source>
        <translation>%1: invalid value &quot;%3&quot; for %2, allowed: %4</translation>
    </message>
    <message>
        <source>%1: 未知选项 %2 (见 dalvex-cli %1 --help)</source>
        <translation>%1: unknown option %2 (see dalvex-cli %1 --help)</translation>
    </message>
    <message>
        <source>%1: 选项 %2 需要一个值</source>
        <translation>%1: option %2 needs a value</translation>
    </message>
    <message>
        <source>%1: --json 和 --csv 只能选一个</source>
        <translation>%1: choose one of --json and --csv</translation>
    </message>
    <message>
        <source>%1: 缺少串口 PORT (例如 ttyUSB0, /dev/ttyUSB0 或 ktq-sim0)</source>
        <translation>%1: the serial port PORT is missing (for example ttyUSB0, /dev/ttyUSB0 or ktq-sim0)</translation>
    </message>
    <message>
        <source>%1: 多余的参数 %2</source>
        <translation>%1: unexpected argument %2</translation>
    </message>
    <message>
        <source>%1: -a 和 --modules 只能选一个</source>
        <translation>%1: choose one of -a and --modules</translation>
    </message>
    <message>
        <source>%1: 缺少 --new-address N (1–255)</source>
        <translation>%1: --new-address N (1–255) is missing</translation>
    </message>
    <message>
        <source>%1: 模块列表为空或不存在</source>
        <translation>%1: the module list is empty or does not exist</translation>
    </message>
    <message>
        <source>%1将设为ASCII模式: 模块在该端口不再以RTU应答,电脑若接在该端口,之后将无法读取模块。确定要发送请加 --yes; 未发送配置</source>
        <translation>%1 would be set to ASCII mode: the module no longer answers in RTU on that port, and if the PC is wired to it, it cannot read the module afterwards. Add --yes to send it anyway; configuration not sent</translation>
    </message>
    <message>
        <source>配置无效,未发送配置</source>
        <translation>Invalid configuration, not sent</translation>
    </message>
    <message>
        <source>配置帧已发送, 未检查</source>
        <translation>Configuration frame sent, not checked</translation>
    </message>
    <message>
        <source> 确定要发送请加 --yes; 未发送配置</source>
        <translation> To send it anyway add --yes; configuration not sent</translation>
    </message>
    <message>
        <source> 要一次配置所有这些模块请加 --all-modules; 未发送配置</source>
        <translation> To configure all of them at once add --all-modules; configuration not sent</translation>
    </message>
    <message>
        <source> 确知线路情况时可加 --no-line-check; 未发送配置</source>
        <translation> If you know the line, add --no-line-check; configuration not sent</translation>
    </message>
    <message>
        <source>无法写入标准输出: %1 (请检查磁盘空间和输出的去向)</source>
        <translation>Cannot write to standard output: %1 (check the disk space and where the output goes)</translation>
    </message>
    <message>
        <source>%1: 缺少 --m1 MODE,BAUD,PARITY (每个模块要设成的M1设置)</source>
        <translation>%1: --m1 MODE,BAUD,PARITY is missing (the M1 set-up every module is to take)</translation>
    </message>
    <message>
        <source>%1: M1和M2均为ASCII模式时无法验证模块, 至少一个端口须为RTU</source>
        <translation>%1: with M1 and M2 both in ASCII mode no module can be verified; at least one port must be RTU</translation>
    </message>
    <message>
        <source>确认后加 --yes 再运行; 未发送任何配置</source>
        <translation>Nothing was sent; run again with --yes once that is what you want</translation>
    </message>
    <message>
        <source>loopcheck: 通道表 %1 中没有地址 %2 的 %3</source>
        <translation>loopcheck: the channel map %1 has no %3 at address %2</translation>
    </message>
    <message>
        <source>loopcheck: 通道表 %1 中没有地址 %2 可校验的通道 (需填写信号类型和量程)</source>
        <translation>loopcheck: the channel map %1 has no channel at address %2 that can be checked (a signal and a range are needed)</translation>
    </message>
    <message>
        <source>loopcheck: 此版本不含报告 (构建时未包含 Qt)</source>
        <translation>loopcheck: this build writes no report (built without Qt)</translation>
    </message>
    <message>
        <source>loopcheck: 无法载入报告组件: %1 (请重新安装 dalvex)</source>
        <translation>loopcheck: cannot load the report&apos;s module: %1 (reinstall dalvex)</translation>
    </message>
    <message>
        <source>  (回车: 取当前稳定读数)</source>
        <translation>  (Enter: take the current steady reading)</translation>
    </message>
    <message>
        <source>尚无稳定读数: 请等读数稳定后再按回车</source>
        <translation>No steady reading yet: press Enter once the reading holds still</translation>
    </message>
    <message>
        <source>报告已写入 %1 (及 %2, %3)</source>
        <translation>Report written to %1 (and %2, %3)</translation>
    </message>
    <message>
        <source>未知命令 %1: 可用的命令有 ports, read, poll, search, configure, commission, loopcheck (见 dalvex-cli --help)</source>
        <translation>unknown command %1: the commands are ports, read, poll, search, configure, commission, loopcheck (see dalvex-cli --help)</translation>
    </message>
    <message>
        <source>%1: 缺少 --channels FILE (通道表: 位号, 信号, 量程)</source>
        <translation>%1: --channels FILE is missing (the channel map: tags, signals, ranges)</translation>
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
    <name>Endpoint</name>
    <message>
        <source>未给出串口或网络地址</source>
        <translation>No serial port or network address given</translation>
    </message>
    <message>
        <source>%1: 不认识的方式 &quot;%2://&quot;, 请用 tcp:// (RTU over TCP) 或 modbus-tcp:// (Modbus TCP)</source>
        <translation>%1: unknown scheme &quot;%2://&quot;; use tcp:// (RTU over TCP) or modbus-tcp:// (Modbus TCP)</translation>
    </message>
    <message>
        <source>%1: 网络地址中不能有空格</source>
        <translation>%1: a network address cannot contain spaces</translation>
    </message>
    <message>
        <source>%1: 网络地址中有不可见的控制字符</source>
        <translation>%1: the network address contains invisible control characters</translation>
    </message>
    <message>
        <source>%1: 缺少主机名或IP地址</source>
        <translation>%1: the host name or IP address is missing</translation>
    </message>
    <message>
        <source>%1: 主机名过长 (%2 个字符, 最多 253 个)</source>
        <translation>%1: the host name is too long (%2 characters, at most 253)</translation>
    </message>
    <message>
        <source>%1: 主机名中有不允许的字符 &quot;%2&quot; (只可用字母, 数字, &quot;-&quot; 和 &quot;.&quot;)</source>
        <translation>%1: the host name contains the character &quot;%2&quot; (only letters, digits, &quot;-&quot; and &quot;.&quot; are allowed)</translation>
    </message>
    <message>
        <source>%1: 主机名 &quot;%2&quot; 不合规则 (空的一段, 或一段超过 63 个字符)</source>
        <translation>%1: the host name &quot;%2&quot; is malformed (an empty label, or a label longer than 63 characters)</translation>
    </message>
    <message>
        <source>%1: IPv6 地址缺少结尾的 &quot;]&quot;</source>
        <translation>%1: the IPv6 address lacks its closing &quot;]&quot;</translation>
    </message>
    <message>
        <source>%1: &quot;%2&quot; 不是有效的 IPv6 地址</source>
        <translation>%1: &quot;%2&quot; is no valid IPv6 address</translation>
    </message>
    <message>
        <source>%1: &quot;]&quot; 之后只能是 &quot;:端口&quot;</source>
        <translation>%1: only &quot;:port&quot; may follow &quot;]&quot;</translation>
    </message>
    <message>
        <source>%1: IPv6 地址须写在方括号中, 例如 [::1]:502</source>
        <translation>%1: an IPv6 address must be in brackets, e.g. [::1]:502</translation>
    </message>
    <message>
        <source>%1: 缺少端口号, 应写作 主机:端口, 例如 192.168.1.10:4001</source>
        <translation>%1: the port number is missing; write host:port, e.g. 192.168.1.10:4001</translation>
    </message>
    <message>
        <source>%1: 端口号 &quot;%2&quot; 不是数字</source>
        <translation>%1: the port &quot;%2&quot; is not a number</translation>
    </message>
    <message>
        <source>%1: 端口号 %2 超出范围 (1-65535)</source>
        <translation>%1: the port %2 is out of range (1-65535)</translation>
    </message>
    <message>
        <source>%1: 端口号之后不能再有 &quot;/...&quot;</source>
        <translation>%1: nothing like &quot;/...&quot; may follow the port</translation>
    </message>
</context>
<context>
    <name>FrameWriter</name>
    <message>
        <source>波特率或校验位没有有效的选择</source>
        <translation>Baud rate or parity: no valid choice</translation>
    </message>
</context>
<context>
    <name>LabelSheet</name>
    <message>
        <source>模块标签</source>
        <translation>Module labels</translation>
    </message>
    <message>
        <source>无法写入 %1: 请检查文件夹是否存在且可写</source>
        <translation>Cannot write %1: check that the folder exists and can be written</translation>
    </message>
    <message>
        <source>地址 %1</source>
        <translation>Address %1</translation>
    </message>
</context>
<context>
    <name>LanguageMenu</name>
    <message>
        <source>跟随系统(&amp;S)</source>
        <translation>Follow the &amp;system</translation>
    </message>
</context>
<context>
    <name>LineCheck</name>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 或 %2</source>
        <translation>%1 or %2</translation>
    </message>
    <message>
        <source>%1 %2</source>
        <translation>%1 %2</translation>
    </message>
    <message>
        <source>线路上有%1个模块应答 (地址 %2)。配置帧会被所有模块接收。请只连接要配置的模块。</source>
        <translation>%1 modules answer on the line (addresses %2). Every one of them takes the configuration frame. Connect only the module to configure.</translation>
    </message>
    <message>
        <source>模块地址 %1 无应答, 线路上应答的是地址 %2 (%3)。配置帧会被该模块接收: 请核对模块地址。</source>
        <translation>Module address %1 does not answer; address %2 answers on the line (%3). That module would take the configuration frame: check the module address.</translation>
    </message>
    <message>
        <source>线路上没有模块应答 (%1, 地址 1–255)。配置帧仍会被听到它的模块接收: 请检查接线和串口设置, 或先搜索模块。</source>
        <translation>No module answers on the line (%1, addresses 1–255). Any module that hears the configuration frame still takes it: check the wiring and the port settings, or search for the module first.</translation>
    </message>
    <message>
        <source>网关串口需同步改为 %1: 网关串口仍为 %2 时, 配置后将无法经网关读到模块。</source>
        <translation>The gateway&apos;s serial port must be changed to %1 as well: while it stays at %2, the module cannot be read through the gateway after the configuration.</translation>
    </message>
    <message>
        <source>配置帧已发送: 模块已改为 %1, 网关串口仍为 %2, 经网关读不到模块; 请把网关串口改为新设置后再读取</source>
        <translation>Configuration frame sent: the module is now at %1 and the gateway&apos;s serial port still at %2, so it cannot be read through the gateway; change the gateway&apos;s serial port to the new settings, then read it</translation>
    </message>
    <message>
        <source>正在检查线路上有哪些模块 (约 %1)...</source>
        <translation>Checking which modules are on the line (about %1)...</translation>
    </message>
</context>
<context>
    <name>LineStatistics</name>
    <message>
        <source>请求%1 正常%2 无应答%3 迟到%4 CRC错%5 地址错%6 异常码%7 其他%8 往返%9</source>
        <translation>Sent %1 OK %2 No reply %3 Late %4 CRC %5 Addr %6 Exc %7 Other %8 RTT %9</translation>
    </message>
</context>
<context>
    <name>LineText</name>
    <message>
        <source>没有权限打开串口%1：请把当前用户加入串口所属的组(通常是 dialout)后重新登录</source>
        <translation>No permission to open serial port %1: add your user to the port&apos;s group (usually dialout) and log in again</translation>
    </message>
    <message>
        <source>串口%1正被其他程序使用: 请关闭使用它的程序后再打开</source>
        <translation>Serial port %1 is in use by another program: close that program, then open it again</translation>
    </message>
    <message>
        <source>%1,请重新配置串口!</source>
        <translation>%1, check the port settings!</translation>
    </message>
    <message>
        <source>%1 (%2),请重新配置串口!</source>
        <translation>%1 (%2), check the port settings!</translation>
    </message>
    <message>
        <source>与%1的连接已被关闭 (网关重启或网络中断?), 轮询已停止, 恢复后重新打开</source>
        <translation>The connection to %1 was closed (gateway restarted or network down?), polling stopped; open it again once it is back</translation>
    </message>
    <message>
        <source>与%1的连接已被关闭 (网关重启或网络中断?), 轮询已停止</source>
        <translation>The connection to %1 was closed (gateway restarted or network down?), polling stopped</translation>
    </message>
    <message>
        <source>与%1的连接已被关闭 (网关重启或网络中断?), 搜索已停止</source>
        <translation>The connection to %1 was closed (gateway restarted or network down?), search stopped</translation>
    </message>
    <message>
        <source>串口%1已断开,请检查串口设备和连接线,恢复后重新打开串口</source>
        <translation>Serial port %1 disconnected: check the serial device and the cable, then open the port again</translation>
    </message>
    <message>
        <source>串口%1已断开,轮询已停止: 请检查串口设备和连接线</source>
        <translation>Serial port %1 disconnected, polling stopped: check the serial device and the cable</translation>
    </message>
    <message>
        <source>串口%1已断开,搜索已停止: 请检查串口设备和连接线</source>
        <translation>Serial port %1 disconnected, search stopped: check the serial device and the cable</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>%1 (%2),轮询已停止: 请检查网关和网络</source>
        <translation>%1 (%2), polling stopped: check the gateway and the network</translation>
    </message>
    <message>
        <source>%1 (%2),搜索已停止</source>
        <translation>%1 (%2), search stopped</translation>
    </message>
    <message>
        <source>%1 (串口%2)</source>
        <translation>%1 (port %2)</translation>
    </message>
    <message>
        <source>%1 (串口%2),轮询已停止: 请检查串口设备和连接线</source>
        <translation>%1 (port %2), polling stopped: check the serial device and the cable</translation>
    </message>
    <message>
        <source>%1 (串口%2),搜索已停止</source>
        <translation>%1 (port %2), search stopped</translation>
    </message>
    <message>
        <source>无法启动串口线程,未打开串口</source>
        <translation>Cannot start the serial thread; the port was not opened</translation>
    </message>
</context>
<context>
    <name>LinkConnect</name>
    <message>
        <source>正在连接%1...</source>
        <translation>Connecting to %1...</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>连接网关</source>
        <translation>Connecting to the gateway</translation>
    </message>
</context>
<context>
    <name>LinkOpening</name>
    <message>
        <source>连接%1失败: 找不到主机 %2 (%3)</source>
        <translation>Cannot connect to %1: host %2 not found (%3)</translation>
    </message>
    <message>
        <source>连接%1失败: 对方拒绝连接 (该端口没有服务在监听, 或网关只接受一个连接)</source>
        <translation>Cannot connect to %1: connection refused (nothing listens on that port, or the gateway takes one connection only)</translation>
    </message>
    <message>
        <source>连接%1失败: 网络或主机不可达 (%2)</source>
        <translation>Cannot connect to %1: network or host unreachable (%2)</translation>
    </message>
    <message>
        <source>连接%1失败: %2 秒内未连通 (主机不在线或被防火墙挡住?)</source>
        <translation>Cannot connect to %1: no connection within %2 s (host down or blocked by a firewall?)</translation>
    </message>
    <message>
        <source>已取消连接%1</source>
        <translation>Connecting to %1 cancelled</translation>
    </message>
    <message>
        <source>连接%1失败: %2</source>
        <translation>Cannot connect to %1: %2</translation>
    </message>
    <message>
        <source>获取串口状态错误!</source>
        <translation>Cannot read the serial port settings!</translation>
    </message>
</context>
<context>
    <name>LoopCheckSession</name>
    <message>
        <source>回路校验已停止</source>
        <translation>Loop check stopped</translation>
    </message>
    <message>
        <source>回路校验完成</source>
        <translation>Loop check done</translation>
    </message>
</context>
<context>
    <name>LoopPlan</name>
    <message>
        <source>%1: 施加 %2 %3 (%4 %)</source>
        <translation>%1: apply %2 %3 (%4 %)</translation>
    </message>
    <message>
        <source>合格</source>
        <translation>pass</translation>
    </message>
    <message>
        <source>不合格</source>
        <translation>fail</translation>
    </message>
    <message>
        <source>未施加</source>
        <translation>not applied</translation>
    </message>
    <message>
        <source>%1 没有信号量程 (raw), 无法回路校验; 请在通道表中填写信号类型</source>
        <translation>%1 has no signal range (raw) and cannot be loop checked; give its signal in the channel map</translation>
    </message>
    <message>
        <source>地址 %1 的模块无应答, 校验暂停 (请检查接线和电源)</source>
        <translation>The module at address %1 does not answer; the check is paused (check the wiring and the power)</translation>
    </message>
    <message>
        <source>地址 %1 的模块恢复应答, 校验继续</source>
        <translation>The module at address %1 answers again; the check goes on</translation>
    </message>
    <message>
        <source>共 %1 点: 合格 %2, 不合格 %3, 未施加 %4</source>
        <translation>%1 points: %2 pass, %3 fail, %4 not applied</translation>
    </message>
</context>
<context>
    <name>LoopReport</name>
    <message>
        <source>无法写入 %1: 请检查文件夹是否存在且可写</source>
        <translation>Cannot write %1: check that the folder exists and can be written</translation>
    </message>
    <message>
        <source>回路校验记录</source>
        <translation>Loop check sheet</translation>
    </message>
    <message>
        <source>模块</source>
        <translation>Module</translation>
    </message>
    <message>
        <source>地址</source>
        <translation>Address</translation>
    </message>
    <message>
        <source>线路</source>
        <translation>Line</translation>
    </message>
    <message>
        <source>日期</source>
        <translation>Date</translation>
    </message>
    <message>
        <source>校验人</source>
        <translation>Technician</translation>
    </message>
    <message>
        <source>校验仪编号</source>
        <translation>Calibrator</translation>
    </message>
    <message>
        <source>允差</source>
        <translation>Tolerance</translation>
    </message>
    <message>
        <source>%1 量程</source>
        <translation>%1 of span</translation>
    </message>
    <message>
        <source>点 %</source>
        <translation>Point %</translation>
    </message>
    <message>
        <source>期望 (%1)</source>
        <translation>Expected (%1)</translation>
    </message>
    <message>
        <source>实测 (%1)</source>
        <translation>Measured (%1)</translation>
    </message>
    <message>
        <source>工程值 (%1)</source>
        <translation>Value (%1)</translation>
    </message>
    <message>
        <source>误差 (% 量程)</source>
        <translation>Error (% span)</translation>
    </message>
    <message>
        <source>结论</source>
        <translation>Verdict</translation>
    </message>
    <message>
        <source> (手动)</source>
        <translation> (Enter)</translation>
    </message>
    <message>
        <source> (未进行)</source>
        <translation> (not reached)</translation>
    </message>
    <message>
        <source>结论: 全部合格</source>
        <translation>Verdict: every point passed</translation>
    </message>
    <message>
        <source>结论: 未全部合格</source>
        <translation>Verdict: not every point passed</translation>
    </message>
    <message>
        <source>校验人签字</source>
        <translation>Technician&apos;s signature</translation>
    </message>
    <message>
        <source>审核人签字</source>
        <translation>Reviewer&apos;s signature</translation>
    </message>
</context>
<context>
    <name>ModuleLine</name>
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
</context>
<context>
    <name>ModuleList</name>
    <message>
        <source>地址 %1 无效, 应为 %2</source>
        <translation>Address %1 is not valid, it must be %2</translation>
    </message>
    <message>
        <source>模块类型无效, 应为 8I、8V 或 4V4I</source>
        <translation>Module type not valid, it must be 8I, 8V or 4V4I</translation>
    </message>
    <message>
        <source>地址 %1 已在列表中</source>
        <translation>Address %1 is already in the list</translation>
    </message>
    <message>
        <source>第%1行: %2</source>
        <translation>Line %1: %2</translation>
    </message>
    <message>
        <source>含有控制字符, 不是文本文件?</source>
        <translation>holds control characters; not a text file?</translation>
    </message>
    <message>
        <source>不是 UTF-8 文本</source>
        <translation>not UTF-8 text</translation>
    </message>
    <message>
        <source>地址&quot;%1&quot;无效, 应为 %2 的整数</source>
        <translation>address &quot;%1&quot; is not valid, it must be a whole number %2</translation>
    </message>
    <message>
        <source>缺少模块类型 (8I、8V 或 4V4I)</source>
        <translation>module type missing (8I, 8V or 4V4I)</translation>
    </message>
    <message>
        <source>类型&quot;%1&quot;无效, 应为 8I、8V 或 4V4I</source>
        <translation>type &quot;%1&quot; is not valid, it must be 8I, 8V or 4V4I</translation>
    </message>
    <message>
        <source>地址 %1 重复</source>
        <translation>address %1 appears twice</translation>
    </message>
    <message>
        <source>应答时限&quot;%1&quot;无效, 应为 10–60000 毫秒</source>
        <translation>reply deadline &quot;%1&quot; is not valid, it must be 10–60000 ms</translation>
    </message>
</context>
<context>
    <name>ModuleListFile</name>
    <message>
        <source>无法读取模块列表 %1: %2</source>
        <translation>Cannot read the module list %1: %2</translation>
    </message>
    <message>
        <source>模块列表 %1 不是普通文件</source>
        <translation>The module list %1 is not a regular file</translation>
    </message>
    <message>
        <source>模块列表 %1 太大 (超过 %2 KiB), 不是模块列表文件?</source>
        <translation>The module list %1 is too large (over %2 KiB); not a module list?</translation>
    </message>
    <message>
        <source>模块列表 %1 %2</source>
        <translation>Module list %1: %2</translation>
    </message>
    <message>
        <source>无法保存模块列表 %1: %2</source>
        <translation>Cannot save the module list %1: %2</translation>
    </message>
    <message>
        <source>无法保存模块列表: 找不到配置文件夹 (HOME 未设置)</source>
        <translation>Cannot save the module list: no configuration folder (HOME is not set)</translation>
    </message>
</context>
<context>
    <name>MonitorSession</name>
    <message>
        <source>已停止轮询</source>
        <translation>Polling stopped</translation>
    </message>
    <message>
        <source>轮询已停止</source>
        <translation>Polling stopped</translation>
    </message>
</context>
<context>
    <name>PortList</name>
    <message>
        <source>%1 (模拟器)</source>
        <translation>%1 (simulator)</translation>
    </message>
    <message>
        <source>%1 (网络)</source>
        <translation>%1 (network)</translation>
    </message>
</context>
<context>
    <name>PortLoan</name>
    <message>
        <source>串口正由另一个窗口 (搜索模块、多模块监视或逐个编址) 使用: 请先在那里停止</source>
        <translation>The port is in use by another window (search, module monitor or commissioning): stop it there first</translation>
    </message>
</context>
<context>
    <name>ReadOutcome</name>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>解析数据出错···</source>
        <translation>Reply not understood...</translation>
    </message>
    <message>
        <source>从机无应答</source>
        <translation>No reply from module</translation>
    </message>
    <message>
        <source>请检查: 模块地址、波特率和校验位是否与模块一致, 接线 (A/B 是否接反), 模块是否上电</source>
        <translation>Check that address, baud rate and parity match the module, the wiring (A/B swapped?) and that the module is powered</translation>
    </message>
    <message>
        <source>请检查: 接线、屏蔽和终端电阻, 线路上有干扰</source>
        <translation>Check the wiring, shield and termination: the line is noisy</translation>
    </message>
    <message>
        <source>另一个地址的模块回答了: 请检查是否有两个模块使用同一地址</source>
        <translation>A module at another address answered: check whether two modules share one address</translation>
    </message>
    <message>
        <source>模块拒绝了读取请求: 请检查模块的型号和类型</source>
        <translation>The module refused the read: check the module&apos;s model and type</translation>
    </message>
    <message>
        <source>回答不完整或无法识别: 请检查波特率、校验位和接线</source>
        <translation>Reply incomplete or not understood: check baud rate, parity and wiring</translation>
    </message>
    <message>
        <source>请检查: 网关后面该地址的模块, 网关串口的波特率和校验位, 网关到模块的接线</source>
        <translation>Check: the module at this address behind the gateway, the baud rate and parity of the gateway&apos;s serial port, the wiring from the gateway to the module</translation>
    </message>
    <message>
        <source>迟到</source>
        <translation>Late</translation>
    </message>
    <message>
        <source>模块回答得太晚: 请为它设定比&quot;迟到&quot;时间更长的应答时限, 或检查线路是否过忙</source>
        <translation>The module answered too late: give it a reply deadline longer than its &quot;late&quot; time, or check whether the line is too busy</translation>
    </message>
    <message>
        <source>迟到 (%1 ms)</source>
        <translation>late (%1 ms)</translation>
    </message>
</context>
<context>
    <name>ReadingLog</name>
    <message>
        <source>没有在记录</source>
        <translation>Not recording</translation>
    </message>
</context>
<context>
    <name>SearchReport</name>
    <message>
        <source>地址 %1 (%2): 模块存在, 链路受损, 请检查接线和终端电阻</source>
        <translation>Address %1 (%2): a module is there, but the link damages its replies; check the wiring and the termination</translation>
    </message>
    <message>
        <source>%1: 有设备应答但无法识别, 请检查接线和设备的通信设置</source>
        <translation>%1: something answers here, unreadable; check the wiring and the device&apos;s line settings</translation>
    </message>
</context>
<context>
    <name>SearchSession</name>
    <message>
        <source>没有可搜索的设置: 请至少选择一个波特率和一个校验位,并检查地址范围</source>
        <translation>Nothing to search: choose at least one baud rate and one parity, and check the address range</translation>
    </message>
    <message>
        <source>找到模块</source>
        <translation>Module found</translation>
    </message>
    <message>
        <source>搜索已取消</source>
        <translation>Search cancelled</translation>
    </message>
    <message numerus="yes">
        <source>搜索完成: 找到 %n 个模块</source>
        <translation>
            <numerusform>Search done: %n module found</numerusform>
            <numerusform>Search done: %n modules found</numerusform>
        </translation>
    </message>
</context>
<context>
    <name>SignalState</name>
    <message>
        <source>正常</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>断线</source>
        <translation>Wire break</translation>
    </message>
    <message>
        <source>信号故障(低)</source>
        <translation>Signal failure (low)</translation>
    </message>
    <message>
        <source>低于量程</source>
        <translation>Under range</translation>
    </message>
    <message>
        <source>高于量程</source>
        <translation>Over range</translation>
    </message>
    <message>
        <source>信号故障(高)</source>
        <translation>Signal failure (high)</translation>
    </message>
    <message>
        <source>低报警</source>
        <translation>Low alarm</translation>
    </message>
    <message>
        <source>高报警</source>
        <translation>High alarm</translation>
    </message>
    <message>
        <source>无效读数</source>
        <translation>Invalid reading</translation>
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
    <message>
        <source>网关: 目标设备无应答</source>
        <translation>Gateway: no response from the target device</translation>
    </message>
</context>
</TS>
