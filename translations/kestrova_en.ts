<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="zh_CN">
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
        <source>已用时间</source>
        <translation>Time taken</translation>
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
