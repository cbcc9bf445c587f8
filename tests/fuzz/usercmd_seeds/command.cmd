<?xml version="1.0" encoding="UTF-8"?>
<VNDOC VNDOC-VERSION="2"><USERCMD SEQ="3" SHORTCUT="8262" DIALOG="1"><SQL>SELECT * FROM &amp;OWNER.&amp;NAME WHERE X = '&amp;2' -- &amp;3</SQL></USERCMD></VNDOC>
