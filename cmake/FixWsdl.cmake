# soapcpp2 names SOAP-encoded array types "ArrayOfX"; the service has always published them as
# "XArray", and clients that read the description expect those names.
file(READ ${WSDL} text)
string(REPLACE "ArrayOfResultElement" "ResultElementArray" text "${text}")
string(REPLACE "ArrayOfDirectoryCategory" "DirectoryCategoryArray" text "${text}")
file(WRITE ${WSDL} "${text}")
