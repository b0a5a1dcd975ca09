#!/usr/bin/env python3
"""Packs the zip a Windows user unpacks: the given programs and 说明.txt.

说明.txt is written in GBK with CRLF line ends, as Notepad on a Chinese Windows reads it. Its
entry name is not ASCII, so the zip marks the names as UTF-8 (general purpose bit 11, which
Python's zipfile sets for such names); Explorer then shows the name as written.

The same 说明.txt is also written beside the first program, for the installer to take.

Usage: windows_zip.py ZIP PROGRAM.exe...
"""
import os
import sys
import time
import zipfile

README_NAME = "说明.txt"
README = """\
岚川天气助手（Windows 版）使用说明

安装
- 双击 lanchuan-weather-setup.exe，按提示安装。不需要管理员权限，程序装在
  %LOCALAPPDATA%\\Programs\\岚川天气助手\\，开始菜单里会有“岚川天气助手”，
  也可以选择在桌面放一个快捷方式。
- 不想安装时可用压缩包 lanchuan-weather-win64.zip（便携版）：解压到一个文件夹，
  双击 lanchuan-weather.exe 即可。
- 管理员批量部署：lanchuan-weather-setup.exe /S 静默安装，
  卸载程序 uninstall.exe /S 静默卸载。

使用
- 启动后选择省份和城市，即可查看五天天气预报。
- 程序会在后台自动启动同一文件夹里的天气网站 weather-site.exe（没有窗口），
  它在本机 127.0.0.1:8936 上提供天气页面，空闲十分钟后自动退出，不需要手动管理。
- 天气数据来自 Open-Meteo.com（CC BY 4.0），需要能访问互联网；网络代理沿用
  系统设置（或环境变量 https_proxy）。暂时取不到真实预报时，页面显示示例数据，
  表格里标有“示例数据，非真实天气预报”。

看不到天气预报时
- 先检查能否上网；稍等片刻再选一次城市。
- 确认 weather-site.exe 和 lanchuan-weather.exe 在同一个文件夹里。
- 如果别的程序占用了本机的 8936 端口，天气网站无法启动：请关闭该程序后再试。

设置和数据保存在哪里
- 设置文件：D:\\Varnel\\Rederizoza.p。没有 D 盘或 D 盘不可写时为系统目录下的
  Harbwell.txt（通常是 C:\\Windows\\System32\\Harbwell.txt）；这里也不能写时为
  %LOCALAPPDATA%\\Varnel\\Rederizoza.p。
- 数据目录：D:\\Varnel\\岚川天气助手\\，其中有城市表 city.dat、当前页面 tmp.htm
  和天气图标 image\\。没有 D 盘或 D 盘不可写时为 C:\\Program Files\\3d\\岚川天气助手\\；
  这里也不能写时为 %LOCALAPPDATA%\\Varnel\\岚川天气助手\\。
  数据根目录下的“用户注意.txt”是程序留下的说明，请勿删除该目录下的文件。
- 真实预报的缓存：%LOCALAPPDATA%\\lanchuan-weather-site\\。

卸载
- 安装版：在“设置 → 应用”（或“控制面板 → 程序和功能”）里卸载“岚川天气助手”。
  卸载会删除程序、快捷方式和天气缓存；“删除设置和天气数据”一项默认勾选，
  不勾选则保留设置文件和数据目录。
- 便携版：删除解压的文件夹，以及上面列出的目录和文件即可。
"""


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    target, programs = sys.argv[1], sys.argv[2:]
    readme = README.replace("\n", "\r\n").encode("gbk")
    with open(os.path.join(os.path.dirname(programs[0]), README_NAME), "wb") as beside:
        beside.write(readme)
    stamp = time.localtime()[:6]
    temporary = target + ".part"
    with zipfile.ZipFile(temporary, "w", zipfile.ZIP_DEFLATED) as archive:
        for program in programs:
            archive.write(program, os.path.basename(program))
        entry = zipfile.ZipInfo(README_NAME, date_time=stamp)
        entry.compress_type = zipfile.ZIP_DEFLATED
        entry.external_attr = 0o644 << 16
        archive.writestr(entry, readme)
    os.replace(temporary, target)


if __name__ == "__main__":
    main()
