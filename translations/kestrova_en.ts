<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
<context>
    <name>kestrova::TCityManager</name>
    <message>
        <source>选择 GTFS 公交数据</source>
        <translation>Choose a GTFS feed</translation>
    </message>
    <message>
        <source>GTFS 数据包 (*.zip)</source>
        <translation>GTFS feed (*.zip)</translation>
    </message>
    <message>
        <source>GTFS 数据文件夹中的表 (*.txt)</source>
        <translation>Tables in a GTFS feed folder (*.txt)</translation>
    </message>
    <message>
        <source>删除城市</source>
        <translation>Remove city</translation>
    </message>
    <message>
        <source>确定删除城市“%1”吗？

它的线路和站点将从你的城市数据库中删除，无法撤销。要再用它，需要重新导入。</source>
        <translation>Remove the city “%1”?

Its lines and stops will be deleted from your city database. This cannot be undone: to use the city again, you will have to import it again.</translation>
    </message>
    <message>
        <source>删除</source>
        <translation>Remove</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>无法删除城市“%1”。

%2</source>
        <translation>The city “%1” could not be removed.

%2</translation>
    </message>
    <message>
        <source>添加城市</source>
        <translation>Add city</translation>
    </message>
    <message>
        <source>“%1”不是公交数据：请拖入 GTFS 数据的 zip 文件或它的文件夹。</source>
        <translation>&quot;%1&quot; is not a transit feed: drop a GTFS feed&apos;s zip file or its folder.</translation>
    </message>
</context>
<context>
    <name>kestrova::TFrmAddCity</name>
    <message>
        <source>添加城市</source>
        <translation>Add city</translation>
    </message>
    <message>
        <source>这不是可以导入的 GTFS 公交数据：缺少必需的表或列，或者没有可用的线路。</source>
        <translation>This is not a GTFS feed that can be imported: a required table or column is missing, or there are no usable lines.</translation>
    </message>
    <message>
        <source>文件无法读取：它不是 zip 压缩包，或者已经损坏。</source>
        <translation>The file cannot be read: it is not a zip file, or it is damaged.</translation>
    </message>
    <message>
        <source>磁盘已满，城市无法写入。请腾出空间后再试。</source>
        <translation>The disk is full, so the city could not be saved. Free up some space and try again.</translation>
    </message>
    <message>
        <source>无法写入你的城市数据库。</source>
        <translation>Your city database could not be written to.</translation>
    </message>
    <message>
        <source>导入时出错。</source>
        <translation>Something went wrong during the import.</translation>
    </message>
    <message>
        <source>已取消导入。

城市数据库没有改变。</source>
        <translation>Import canceled.

The city database has not been changed.</translation>
    </message>
    <message>
        <source>找不到这个文件或文件夹。</source>
        <translation>The file or folder cannot be found.</translation>
    </message>
    <message>
        <source>没有读取它的权限。</source>
        <translation>You do not have permission to read it.</translation>
    </message>
    <message>
        <source>导入的城市</source>
        <translation>Imported cities</translation>
    </message>
    <message>
        <source>导入公交数据：%1</source>
        <translation>Transit data to import: %1</translation>
    </message>
    <message>
        <source>省份</source>
        <translation>Province</translation>
    </message>
    <message>
        <source>城市</source>
        <translation>City</translation>
    </message>
    <message>
        <source>替换已有的同名城市</source>
        <translation>Replace the existing city of this name</translation>
    </message>
    <message>
        <source>线路分区</source>
        <translation>Line areas</translation>
    </message>
    <message>
        <source>自动（默认）</source>
        <translation>Automatic (default)</translation>
    </message>
    <message>
        <source>按运营公司</source>
        <translation>By operator</translation>
    </message>
    <message>
        <source>按线路名前缀</source>
        <translation>By start of line name</translation>
    </message>
    <message>
        <source>按线路类型</source>
        <translation>By type of line</translation>
    </message>
    <message>
        <source>自动：有多家运营公司时按公司分区，否则按线路名前缀（数字线路每一百条一区），前缀分不出区时按线路类型（公交、地铁……）。</source>
        <translation>Automatic: by operator when there are several, else by the start of the line name (numbered lines in groups of one hundred), and by type of line (bus, metro…) when the names do not tell the lines apart.</translation>
    </message>
    <message>
        <source>导入</source>
        <translation>Import</translation>
    </message>
    <message>
        <source>取消</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>省份：</source>
        <translation>Province:</translation>
    </message>
    <message>
        <source>城市：</source>
        <translation>City:</translation>
    </message>
    <message>
        <source>线路分区：</source>
        <translation>Line areas:</translation>
    </message>
    <message>
        <source>导入进度</source>
        <translation>Import progress</translation>
    </message>
    <message>
        <source>正在导入：%1</source>
        <translation>Importing: %1</translation>
    </message>
    <message>
        <source>导入结果</source>
        <translation>Import results</translation>
    </message>
    <message>
        <source>切换到该城市</source>
        <translation>Switch to this city</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>返回</source>
        <translation>Back</translation>
    </message>
    <message>
        <source>已有名为“%1”的城市（属于%2）。导入它需要替换已有的城市，替换后原来的线路和站点将被删除。</source>
        <translation>There is already a city named “%1” (in %2). To import this one, the existing city must be replaced, and its lines and stops will be deleted.</translation>
    </message>
    <message>
        <source>正在打开公交数据……</source>
        <translation>Opening the transit data…</translation>
    </message>
    <message>
        <source>正在取消……</source>
        <translation>Canceling…</translation>
    </message>
    <message>
        <source>正在写入城市数据库，马上完成，无法再取消。</source>
        <translation>Writing the city database. Almost done; it can no longer be canceled.</translation>
    </message>
    <message>
        <source>正在读取线路、车次和站点……</source>
        <translation>Reading lines, trips and stops…</translation>
    </message>
    <message>
        <source>正在读取到站时刻（stop_times.txt）……</source>
        <translation>Reading stop times (stop_times.txt)…</translation>
    </message>
    <message>
        <source>正在整理线路和站点……</source>
        <translation>Putting the lines and stops together…</translation>
    </message>
    <message>
        <source>正在写入城市数据库……</source>
        <translation>Writing the city database…</translation>
    </message>
    <message>
        <source>无法导入“%1”。</source>
        <translation>“%1” could not be imported.</translation>
    </message>
    <message>
        <source>详细信息：%1</source>
        <translation>Details: %1</translation>
    </message>
    <message>
        <source>城市数据库没有改变。</source>
        <translation>The city database has not been changed.</translation>
    </message>
    <message>
        <source>正在读取公交数据……</source>
        <translation>Reading the feed…</translation>
    </message>
    <message>
        <source>运营公司：%1</source>
        <translation>Operator: %1</translation>
    </message>
</context>
<context>
    <name>kestrova::TFrmCity</name>
    <message>
        <source>城市选择</source>
        <translation>Choose a city</translation>
    </message>
    <message>
        <source>城市列表</source>
        <translation>Cities</translation>
    </message>
    <message>
        <source>添加或删除城市</source>
        <translation>Add or remove cities</translation>
    </message>
    <message>
        <source>添加城市…</source>
        <translation>Add city…</translation>
    </message>
    <message>
        <source>从 GTFS 公交数据（zip 文件或文件夹）导入一个城市。也可以把文件拖到窗口上。</source>
        <translation>Import a city from a GTFS feed (a zip file or a folder). You can also drag the file onto the window.</translation>
    </message>
    <message>
        <source>删除城市…</source>
        <translation>Remove city…</translation>
    </message>
    <message>
        <source>删除一个你导入的城市。随程序提供的城市不能删除。</source>
        <translation>Remove a city you imported. The cities that come with the program cannot be removed.</translation>
    </message>
    <message>
        <source>可删除的城市</source>
        <translation>Cities you can remove</translation>
    </message>
    <message>
        <source>没有可删除的城市：只能删除你导入的城市</source>
        <translation>No cities to remove: only cities you imported can be removed</translation>
    </message>
</context>
<context>
    <name>kestrova::TFrmMain</name>
    <message>
        <source>公车查询系统</source>
        <translation>Bus Lookup</translation>
    </message>
    <message>
        <source>切换城市</source>
        <translation>Change city</translation>
    </message>
    <message>
        <source>关闭</source>
        <translation>Close</translation>
    </message>
    <message>
        <source>最小化</source>
        <translation>Minimize</translation>
    </message>
    <message>
        <source>公交线路</source>
        <translation>Lines</translation>
    </message>
    <message>
        <source>公交站点</source>
        <translation>Stops</translation>
    </message>
    <message>
        <source>公交换乘</source>
        <translation>Trips</translation>
    </message>
    <message>
        <source>查询结果</source>
        <translation>Lookup results</translation>
    </message>
    <message>
        <source>正在查询</source>
        <translation>Looking up</translation>
    </message>
    <message>
        <source>无法保存所选的城市，城市没有切换。

</source>
        <translation>The chosen city could not be saved; the city was not changed.

</translation>
    </message>
</context>
<context>
    <name>kestrova::TFrmUpdate</name>
    <message>
        <source>开始更新，下载更新程序</source>
        <translation>Update started, downloading the new version</translation>
    </message>
    <message>
        <source>下载更新程序成功,准备更新!</source>
        <translation>New version downloaded, ready to update!</translation>
    </message>
    <message>
        <source>下载更新程序失败!</source>
        <translation>The new version could not be downloaded!</translation>
    </message>
    <message>
        <source>升级</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>软件升级</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>软件升级是为了完善软件，提供更佳更快更丰富的功能，<byte value="xd"/>
更好更方便为您使用！</source>
        <translation>An update makes the program better: faster, with more to offer,<byte value="xd"/>
and easier to use.</translation>
    </message>
    <message>
        <source>正在升级中</source>
        <translation>Updating</translation>
    </message>
    <message>
        <source>更新版本：</source>
        <translation>Version:</translation>
    </message>
    <message>
        <source>版本信息</source>
        <translation>Version</translation>
    </message>
    <message>
        <source>更新状态：</source>
        <translation>Status:</translation>
    </message>
    <message>
        <source>更新状态</source>
        <translation>Status</translation>
    </message>
    <message>
        <source>已用时间：</source>
        <translation>Time taken:</translation>
    </message>
    <message>
        <source>&lt;span style=&apos;color:green&apos;&gt;当前版本：&lt;/span&gt;%1</source>
        <translation>&lt;span style=&apos;color:green&apos;&gt;This version: &lt;/span&gt;%1</translation>
    </message>
    <message>
        <source>%1秒</source>
        <translation>%1 s</translation>
    </message>
    <message>
        <source>%1分钟%2秒</source>
        <translation>%1 min %2 s</translation>
    </message>
    <message>
        <source>%1秒后重试</source>
        <translation>Trying again in %1 s</translation>
    </message>
    <message>
        <source>升级程序</source>
        <translation>Update</translation>
    </message>
    <message>
        <source>升级失败！是否重启程序重新更新？</source>
        <translation>The update failed. Restart the program and try again?</translation>
    </message>
    <message>
        <source>升级完成！程序将重新启动！</source>
        <translation>The update is ready. The program will now restart.</translation>
    </message>
    <message>
        <source>无法启动更新程序！</source>
        <translation>The new version could not be started!</translation>
    </message>
    <message>
        <source>确定退出更新程序吗？</source>
        <translation>Stop the update?</translation>
    </message>
</context>
</TS>
