#!/usr/bin/env python3
"""Packs the zip a Windows user unpacks: the given programs and 说明.txt.

说明.txt is written in GBK with CRLF line ends, as Notepad on a Chinese Windows reads it. Its
entry name is not ASCII, so the zip marks the names as UTF-8 (general purpose bit 11, which
Python's zipfile sets for such names); Explorer then shows the name as written.

Usage: windows_zip.py ZIP PROGRAM.exe...
"""
import os
import sys
import time
import zipfile

README_NAME = "说明.txt"
README = """\
岚川天气助手（Windows 版）使用说明

1. 把本压缩包解压到一个文件夹，例如 C:\\岚川天气助手\\。
2. 先双击 weather-site.exe：这是天气网站，会打开一个命令行窗口，
   在本机 127.0.0.1:8936 上提供天气页面。使用期间请不要关闭这个窗口。
3. 再双击 lanchuan-weather.exe，选择省份和城市即可查看五天天气预报。
4. 用完后关闭程序窗口，再在天气网站的窗口里按 Ctrl+C（或直接关闭该窗口）。

示例数据与真实预报
- 直接双击 weather-site.exe 时，页面上是示例数据（表格里标有
  “示例数据，非真实天气预报”），不联网。
- 要看真实天气预报，请在命令提示符里进入解压的文件夹，运行：
      weather-site.exe --source auto
  天气数据来自 Open-Meteo.com（CC BY 4.0），需要能访问互联网；
  暂时取不到时显示示例数据。只要真实数据、不要示例数据时用 --source openmeteo。
  网络代理沿用系统设置（或环境变量 https_proxy）。

设置和数据保存在哪里
- 设置文件：D:\\Varnel\\Rederizoza.p（没有 D 盘或 D 盘不可写时为系统目录下的 Harbwell.txt，
  通常是 C:\\Windows\\System32\\Harbwell.txt）。
- 数据目录：D:\\Varnel\\岚川天气助手\\，其中有城市表 city.dat、当前页面 tmp.htm
  和天气图标 image\\（没有 D 盘或 D 盘不可写时为 C:\\Program Files\\3d\\岚川天气助手\\）。
  D:\\Varnel\\ 下的“用户注意.txt”是程序留下的说明，请勿删除该目录下的文件。
- 真实预报的缓存：%LOCALAPPDATA%\\lanchuan-weather-site\\
  （可用 weather-site.exe --cache-dir 文件夹 另行指定）。

卸载：删除解压的文件夹，以及上面列出的目录和文件即可。
"""


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    target, programs = sys.argv[1], sys.argv[2:]
    readme = README.replace("\n", "\r\n").encode("gbk")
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
